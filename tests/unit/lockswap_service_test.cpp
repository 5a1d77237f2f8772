// lockswap's single copy on Linux, in a process of its own per case (a
// forked child, so that groups and users can be changed): the service's
// lock, the service's folder seen by a copy started by hand, a squatter on
// the machine-wide marker, and the word to systemd that capture runs.
#include "service.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const uid_t NOBODY = 65534;
const gid_t INPUT = 64001, UINPUT = 64002;

std::string test_guid()
{
    return "service-test-" + std::to_string(getpid());
}

// A folder standing for /run/lockswap, made by the fixture and owned by the
// process as the unit would make it.
class ServiceCopy : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/lockswap-service-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        base = pattern;
        folder = base + "/lockswap";
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        guid = test_guid();
    }
    void TearDown() override
    {
        unlink((folder + "/lock").c_str());
        unlink((folder + "/unmarked").c_str());
        rmdir(folder.c_str());
        rmdir(base.c_str());
    }

    // Runs body in a child; its exit code (the child's standard error goes
    // to stderr_path).
    int in_child(const std::function<int()> &body)
    {
        pid_t child = fork();
        if (child == 0) {
            int fd = open(stderr_path().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(fd, 2);
            _exit(body());
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
    }
    std::string stderr_path() const { return base + "/stderr"; }
    std::string said() const
    {
        std::string text;
        if (FILE *file = std::fopen(stderr_path().c_str(), "r")) {
            char line[512];
            while (std::fgets(line, sizeof line, file))
                text += line;
            std::fclose(file);
        }
        unlink(stderr_path().c_str());
        return text;
    }

    std::string base, folder, guid;
};

// The marker's name taken by a process that does not listen, as any user may.
int squat(const std::string &guid)
{
    std::string name = "Global\\{" + guid + "}";
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    name.copy(address.sun_path + 1, sizeof address.sun_path - 1);
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    return bind(fd, reinterpret_cast<sockaddr *>(&address), length) == 0 ? fd : -1;
}

} // namespace

TEST_F(ServiceCopy, TheServiceLockKeepsASecondServiceOut)
{
    SingleCopy first;
    ASSERT_TRUE(take_single_copy(first, folder.c_str(), guid.c_str()));
    struct stat status;
    ASSERT_EQ(stat((folder + "/lock").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    // A second service copy with a marker of another name: the lock alone stops it.
    std::string other_guid = guid + "-other";
    EXPECT_EQ(in_child([&] {
                  SingleCopy second;
                  return take_single_copy(second, folder.c_str(), other_guid.c_str()) ? 0 : 1;
              }),
              1);
    EXPECT_EQ(said(), "lockswap: another copy runs as the service: it holds " + folder + "/lock\n");
    release_single_copy(first);
    SingleCopy again;
    EXPECT_TRUE(take_single_copy(again, folder.c_str(), guid.c_str()));
    release_single_copy(again);
}

TEST_F(ServiceCopy, ACopyStartedByHandEndsWhileTheServiceRunsWithoutTheMarker)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to give the folder to another user";
    ASSERT_EQ(chown(folder.c_str(), NOBODY, NOBODY), 0);
    auto by_hand = [&] {
        SingleCopy copy;
        return take_single_copy(copy, folder.c_str(), guid.c_str()) ? 0 : 1;
    };
    // The service holds the marker as usual: the marker alone keeps copies
    // out (a run of tests in a network namespace of its own goes on).
    EXPECT_EQ(in_child(by_hand), 0);
    EXPECT_EQ(said(), "");
    // It runs past a squatter: its note keeps copies out.
    int note = open((folder + "/unmarked").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(note, 0);
    close(note);
    EXPECT_EQ(in_child(by_hand), 1);
    EXPECT_EQ(said(), "lockswap: another copy runs: the service, as user nobody, without the single-copy marker (" +
                          folder + "/unmarked)\n");
    unlink((folder + "/unmarked").c_str());
}

TEST_F(ServiceCopy, AHolderIsNamedAndStopsACopyStartedByHand)
{
    SingleCopy holder;
    ASSERT_TRUE(take_single_copy(holder, "", guid.c_str())); // by hand: no folder
    EXPECT_EQ(in_child([&] {
                  SingleCopy copy;
                  return take_single_copy(copy, "", guid.c_str()) ? 0 : 1;
              }),
              1);
    std::string line = said();
    EXPECT_EQ(line.rfind("lockswap: another copy runs: the single-copy marker is held by user ", 0), 0u) << line;
    EXPECT_NE(line.find("(process " + std::to_string(getpid()) + ")\n"), std::string::npos) << line;
    release_single_copy(holder);
}

TEST_F(ServiceCopy, TheServiceRunsPastASquatterWhoCannotCapture)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to give the service's groups and to squat as another user";
    ASSERT_EQ(chmod(base.c_str(), 0755), 0); // the service's user reaches its folder
    ASSERT_EQ(chown(folder.c_str(), NOBODY, NOBODY), 0);
    // As the service runs: its own user, in the input and uinput groups.
    auto as_service = [&] {
        gid_t groups[] = {INPUT, UINPUT};
        if (setgroups(2, groups) != 0 || setgid(NOBODY) != 0 || setuid(NOBODY) != 0)
            return 50;
        SingleCopy copy;
        return take_single_copy(copy, folder.c_str(), guid.c_str()) ? 0 : 1;
    };

    int silent = squat(guid); // does not listen: does not say who it is
    ASSERT_GE(silent, 0);
    EXPECT_EQ(in_child(as_service), 0);
    EXPECT_EQ(said(), "lockswap: the single-copy marker is held by a process that does not say who it is, "
                      "who cannot capture; running as the service without it\n");
    struct stat status;
    EXPECT_EQ(stat((folder + "/unmarked").c_str(), &status), 0) << "the note for copies started by hand";
    EXPECT_EQ(in_child([&] {
                  SingleCopy copy;
                  return take_single_copy(copy, "", guid.c_str()) ? 0 : 1;
              }),
              1)
        << "a copy started by hand does not run past it";
    said();
    close(silent);

    // A listening squatter in none of the groups: named, and run past.
    int answered[2];
    ASSERT_EQ(pipe(answered), 0);
    pid_t squatter = fork();
    if (squatter == 0) {
        gid_t none[] = {NOBODY};
        if (setgroups(1, none) != 0 || setgid(NOBODY) != 0 || setuid(NOBODY) != 0)
            _exit(1);
        int fd = squat(guid);
        listen(fd, 4);
        char ok = fd >= 0 ? 'y' : 'n';
        if (write(answered[1], &ok, 1) != 1)
            _exit(1);
        pause();
        _exit(0);
    }
    char ok = 0;
    ASSERT_EQ(read(answered[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');
    EXPECT_EQ(in_child(as_service), 0);
    EXPECT_EQ(said(), "lockswap: the single-copy marker is held by user nobody (process " + std::to_string(squatter) +
                          "), who cannot capture; running as the service without it\n");

    // The same user in both groups could be another copy: the service ends.
    kill(squatter, SIGKILL);
    waitpid(squatter, nullptr, 0);
    squatter = fork();
    if (squatter == 0) {
        gid_t both[] = {INPUT, UINPUT};
        if (setgroups(2, both) != 0 || setgid(NOBODY) != 0 || setuid(NOBODY) != 0)
            _exit(1);
        int fd = squat(guid);
        listen(fd, 4);
        char made = fd >= 0 ? 'y' : 'n';
        if (write(answered[1], &made, 1) != 1)
            _exit(1);
        pause();
        _exit(0);
    }
    ASSERT_EQ(read(answered[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');
    EXPECT_EQ(in_child(as_service), 1);
    EXPECT_EQ(said(), "lockswap: another copy runs: the single-copy marker is held by user nobody (process " +
                          std::to_string(squatter) + ")\n");
    kill(squatter, SIGKILL);
    waitpid(squatter, nullptr, 0);
    close(answered[0]);
    close(answered[1]);
}

TEST(ReadyNotice, SaysReadyToTheSocketNamed)
{
    for (bool abstract : {false, true}) {
        std::string name = abstract ? "@lockswap-notify-test-" + std::to_string(getpid())
                                    : "/tmp/lockswap-notify-test-" + std::to_string(getpid());
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        name.copy(address.sun_path, sizeof address.sun_path - 1);
        if (abstract)
            address.sun_path[0] = '\0';
        int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
        socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size());
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&address), length), 0) << name;
        setenv("NOTIFY_SOCKET", name.c_str(), 1);
        tell_capture_runs();
        unsetenv("NOTIFY_SOCKET");
        char got[64] = {};
        EXPECT_EQ(recv(fd, got, sizeof got, MSG_DONTWAIT), 7) << name;
        EXPECT_STREQ(got, "READY=1") << name;
        close(fd);
        if (!abstract)
            unlink(name.c_str());
    }
    // Not set, or no socket's name: nothing is sent, nothing fails.
    setenv("NOTIFY_SOCKET", "relative", 1);
    tell_capture_runs();
    unsetenv("NOTIFY_SOCKET");
    tell_capture_runs();
}
