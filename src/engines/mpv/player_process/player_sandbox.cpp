#include "player_sandbox.h"

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <linux/landlock.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The rights of Landlock's first version, which every kernel with Landlock has (Debian 12's
// 6.1 has the third): later ones are not needed to keep a player from files.
constexpr std::uint64_t ReadRights =
    LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR;
constexpr std::uint64_t WriteRights =
    LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_REMOVE_DIR | LANDLOCK_ACCESS_FS_REMOVE_FILE |
    LANDLOCK_ACCESS_FS_MAKE_CHAR | LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG |
    LANDLOCK_ACCESS_FS_MAKE_SOCK | LANDLOCK_ACCESS_FS_MAKE_FIFO | LANDLOCK_ACCESS_FS_MAKE_BLOCK |
    LANDLOCK_ACCESS_FS_MAKE_SYM;

void allow(int ruleset, const std::string &path, std::uint64_t rights)
{
    if (path.empty())
        return;
    const int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0)
        return; // not on this system
    landlock_path_beneath_attr beneath{};
    beneath.allowed_access = rights;
    beneath.parent_fd = fd;
    if (::syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &beneath, 0) != 0) {
        // A file, not a folder: only the rights a file has.
        beneath.allowed_access = rights & ~(LANDLOCK_ACCESS_FS_READ_DIR | WriteRights);
        beneath.allowed_access |= rights & LANDLOCK_ACCESS_FS_WRITE_FILE;
        ::syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &beneath, 0);
    }
    ::close(fd);
}

std::string environment(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "";
}

std::string folderOf(const std::string &file)
{
    const auto slash = file.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : file.substr(0, slash);
}

} // namespace

void confineToPlayerFiles(const std::string &wavFile)
{
    landlock_ruleset_attr handled{};
    handled.handled_access_fs = ReadRights | WriteRights;
    const long ruleset =
        ::syscall(SYS_landlock_create_ruleset, &handled, sizeof handled, std::uint32_t(0));
    if (ruleset < 0)
        return; // no Landlock here
    const int rules = int(ruleset);
    for (const char *system : {"/usr", "/lib", "/lib64", "/lib32", "/bin", "/sbin", "/etc", "/proc",
                               "/sys", "/run", "/var/lib/dbus", "/var/lib/alsa"})
        allow(rules, system, ReadRights);
    allow(rules, "/dev", ReadRights | WriteRights); // null, random, snd, shm
    // The sound server: its socket and shared memory, its settings and cookie.
    const std::string home = environment("HOME");
    const std::string config =
        environment("XDG_CONFIG_HOME").empty() ? home + "/.config" : environment("XDG_CONFIG_HOME");
    allow(rules, environment("XDG_RUNTIME_DIR"), ReadRights | WriteRights);
    allow(rules, config + "/pulse", ReadRights | WriteRights);
    allow(rules, config + "/pipewire", ReadRights);
    allow(rules, home + "/.pulse-cookie", ReadRights | WriteRights);
    allow(rules, home + "/.asoundrc", ReadRights);
    if (!wavFile.empty())
        allow(rules, folderOf(wavFile), ReadRights | WriteRights);
    // Required to confine a process that has no privileges; the player never executes anything.
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0)
        ::syscall(SYS_landlock_restrict_self, rules, std::uint32_t(0));
    ::close(rules);
}
