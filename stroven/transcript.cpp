#include "transcript.h"

#include "stroven.h"

#include <cstdlib>

Transcript open_transcript()
{
    Transcript transcript = {stderr, false};
    const char *path = std::getenv("STROVEN_TRANSCRIPT");
    if (path != nullptr && *path != '\0') {
        // Binary mode: the same bytes on every platform.
        std::FILE *file = std::fopen(path, "wb");
        if (file != nullptr)
            transcript = {file, true};
        else
            std::fprintf(stderr, "stroven: cannot write the transcript '%s'; writing it here\n", path);
    }
    return transcript;
}

void write_transcript_line(Transcript &transcript, const std::string &line)
{
    std::fputs(line.c_str(), transcript.out);
    std::fputc('\n', transcript.out);
    std::fflush(transcript.out);
}

void close_transcript(Transcript &transcript)
{
    if (transcript.owned)
        std::fclose(transcript.out);
    transcript = {stderr, false};
}

std::string format_device_set(unsigned long devices)
{
    std::string text;
    for (int device = 0; device <= LAST_MOUSE; ++device) {
        if (!(devices & (1UL << device)))
            continue;
        int last = device;
        while (last < LAST_MOUSE && (devices & (1UL << (last + 1))))
            ++last;
        if (!text.empty())
            text += ',';
        text += std::to_string(device);
        if (last > device)
            text += '-' + std::to_string(last);
        device = last;
    }
    return text.empty() ? "none" : text;
}
