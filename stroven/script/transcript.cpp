#include "script/transcript.h"

#include "core/setting.h"
#include "stroke_text.h"
#include "stroven.h"

#include <cstdio>
#include <cstdlib>

namespace {

Transcript on_standard_error()
{
    return {standard_error_file(), "'standard error'", false};
}

} // namespace

Transcript open_transcript(const FileIdentity *script)
{
    return open_transcript_at(library_setting("STROVEN_TRANSCRIPT"), script);
}

Transcript open_transcript_at(const char *path, const FileIdentity *script)
{
    Transcript transcript = on_standard_error();
    if (path == nullptr || *path == '\0')
        return transcript;
    FileIdentity existing;
    if (script != nullptr && identity_of_path(path, existing) && same_file(existing, *script)) {
        std::fprintf(stderr, "stroven: the transcript %s is the stroke script itself; writing the "
                             "transcript to standard error instead\n", shown_path(path).c_str());
        return transcript;
    }
    std::string why;
    if (!open_append_file(path, transcript.out, why)) {
        std::fprintf(stderr, "stroven: cannot write the transcript %s: %s; writing it to standard error\n",
                     shown_path(path).c_str(), why.c_str());
        return transcript;
    }
    transcript.name = shown_path(path);
    return transcript;
}

void write_transcript_line(Transcript &transcript, const std::string &line)
{
    std::string whole = line + '\n';
    std::string why;
    if (!append_bytes(transcript.out, whole.data(), whole.size(), why) && !transcript.write_failed) {
        transcript.write_failed = true;
        std::fprintf(stderr, "stroven: cannot write the transcript %s: %s; later lines may be lost too\n",
                     transcript.name.c_str(), why.c_str());
    }
}

void close_transcript(Transcript &transcript)
{
    close_append_file(transcript.out);
    transcript = on_standard_error();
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
