/*
 * Runs a small helper program in the dynamic loader's listing mode and judges from its output
 * whether libmpv can be opened. The constructor only spawns the helper and keeps its process id
 * and the read end of a pipe; failure() later reads the pipe to its end, reaps the process and
 * looks for unresolved libraries. If the listing names a path for libmpv, that file's ELF symbol
 * table is searched for a few client functions. A missing helper, a failed spawn or a late listing
 * gives no verdict rather than a failure.
 */
#include "library_precheck.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <elf.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char **environ;

// Where an installed radio finds the helper, from its own folder (set by packaging/).
#ifndef SONFEL_HELPER_DIR
#define SONFEL_HELPER_DIR "."
#endif

namespace {

const QByteArray Soname = QByteArrayLiteral("libmpv.so.2");
// Functions any libmpv has; which of them this build calls is checked when it is opened.
constexpr const char *ClientApi[] = {"mpv_client_api_version", "mpv_create", "mpv_initialize"};
const QString Helper = QStringLiteral("sonfel-libmpv-deps");
// The listing takes 10-20 ms; a loaded machine may take longer. Past this, the real opening
// behind the window decides alone.
constexpr int ListingMs = 1500;

// The first candidate that exists wins. With the program in /opt/radio/bin and SONFEL_HELPER_DIR
// as "../libexec", the second one is /opt/radio/libexec/sonfel-libmpv-deps. An empty result means
// there is no helper.
QString helperPath()
{
    // The program's own folder, as QCoreApplication would tell it, before there is one.
    const QDir own(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath());
    for (const QString &folder : {QStringLiteral("."), QStringLiteral(SONFEL_HELPER_DIR)})
        if (QFile::exists(own.filePath(folder + QLatin1Char('/') + Helper)))
            return QDir::cleanPath(own.filePath(folder + QLatin1Char('/') + Helper));
    return {};
}

// Null unless all count items lie inside bytes. Dividing the room left, instead of multiplying
// count, cannot overflow: with 100 bytes, offset 64 and a 64-byte T, 36 / 64 is 0, so even one
// item is refused.
template <typename T> const T *at(const QByteArray &bytes, quint64 offset, quint64 count = 1)
{
    if (offset > quint64(bytes.size()) || count > (quint64(bytes.size()) - offset) / sizeof(T))
        return nullptr;
    return reinterpret_cast<const T *>(bytes.constData() + offset);
}

} // namespace

LibraryPrecheck::LibraryPrecheck()
{
    const QByteArray helper = QFile::encodeName(helperPath());
    int ends[2];
    // Both ends close on exec, so the helper keeps only the copies made below as its standard
    // output and error.
    if (helper.isEmpty() || ::pipe2(ends, O_CLOEXEC) != 0)
        return;
    std::vector<char *> environment;
    for (char **variable = environ; *variable; ++variable)
        environment.push_back(*variable);
    char trace[] = "LD_TRACE_LOADED_OBJECTS=1";
    environment.push_back(trace);
    environment.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDERR_FILENO);
    char *arguments[] = {const_cast<char *>(helper.constData()), nullptr};
    pid_t pid = -1;
    const int status =
        ::posix_spawn(&pid, helper.constData(), &actions, nullptr, arguments, environment.data());
    // The write end held here has to be closed as well: while it is open, reading would never
    // reach the end of the listing.
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    if (status != 0) {
        ::close(ends[0]);
        return;
    }
    m_pid = pid;
    m_output = ends[0];
}

LibraryPrecheck::~LibraryPrecheck()
{
    // Once failure() has taken the listing, both fields are -1 and nothing is left to do.
    // Otherwise the helper is killed and waited for, so that no zombie stays behind.
    if (m_output >= 0)
        ::close(m_output);
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}

std::optional<QByteArray> LibraryPrecheck::readListing()
{
    QByteArray listing;
    const QDeadlineTimer deadline(ListingMs);
    for (;;) {
        pollfd readable{m_output, POLLIN, 0};
        // Each round waits only for what is left of the time, so output that trickles in cannot
        // stretch the limit.
        const int ready = ::poll(&readable, 1, int(deadline.remainingTime()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return std::nullopt; // no end within the time: the real opening decides
        char chunk[4096];
        const ssize_t n = ::read(m_output, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return listing;
        // A listing of a few hundred libraries is some 20 KiB; more is no listing of ours.
        if (listing.size() > (1 << 20))
            return std::nullopt;
        listing.append(chunk, n);
    }
}

std::optional<QString> LibraryPrecheck::failure()
{
    if (m_verdict)
        return *m_verdict;
    // Set to "no failure" before any work, so that each early return below leaves a remembered
    // answer and a second call does not wait again.
    m_verdict.emplace();
    if (m_pid <= 0)
        return {};
    const std::optional<QByteArray> listing = readListing();
    ::close(std::exchange(m_output, -1));
    // Both fields are emptied as they are used, so the destructor neither closes the descriptor
    // twice nor signals a process id already reaped.
    const pid_t pid = std::exchange(m_pid, -1);
    // Read to its end, the listing has been written whole: its process is ending.
    int status = 0;
    pid_t ended;
    // Without a whole listing the helper may still be running, so WNOHANG only asks; the 0 it then
    // returns differs from pid and leads to the kill below.
    while ((ended = ::waitpid(pid, &status, listing ? 0 : WNOHANG)) < 0 && errno == EINTR) {
    }
    if (ended != pid) {
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        return {};
    }
    if (!listing || !WIFEXITED(status))
        return {};
    QString path;
    *m_verdict = listingFailure(*listing, Soname, &path);
    if (*m_verdict || path.isEmpty())
        return *m_verdict;
    const std::optional<QSet<QByteArray>> symbols = definedSymbols(path);
    if (!symbols)
        *m_verdict = QStringLiteral("%1: not a shared library").arg(path);
    else
        for (const char *name : ClientApi)
            if (!symbols->contains(name)) {
                *m_verdict = QStringLiteral("%1: no %2").arg(path, QLatin1String(name));
                break;
            }
    return *m_verdict;
}

// A "not found" line decides whichever library it names, and is returned trimmed as the reason.
// *path is written only when a line for soname turns up, so the caller passes it in empty.
std::optional<QString> listingFailure(const QByteArray &listing, const QByteArray &soname,
                                      QString *path)
{
    // "\tlibmpv.so.2 => /usr/lib/.../libmpv.so.2 (0x...)", "\tlibx.so.1 => not found", or
    // "...: version `X' not found (required by ...)".
    for (QByteArray line : listing.split('\n')) {
        line = line.trimmed();
        if (line.contains("not found"))
            return QString::fromLocal8Bit(line);
        const QByteArray lead = soname + " => ";
        if (line.startsWith(lead)) {
            QByteArray found = line.mid(lead.size());
            // Cuts off the load address: "/usr/lib/libmpv.so.2 (0x7f00)" becomes
            // "/usr/lib/libmpv.so.2".
            const int address = found.lastIndexOf(" (0x");
            *path = QString::fromLocal8Bit(address >= 0 ? found.left(address) : found);
        }
    }
    return {};
}

std::optional<QSet<QByteArray>> definedSymbols(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Mapped, not read: only the headers and the dynamic symbol table are touched.
    uchar *mapped = file.map(0, file.size());
    if (!mapped)
        return {};
    // Points into the mapping without copying, so it is valid only while file is open; the names
    // put in the set are copies and outlive it.
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), qsizetype(file.size()));
    const auto *header = at<Elf64_Ehdr>(bytes, 0);
    if (!header || std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 ||
        header->e_ident[EI_CLASS] != ELFCLASS64 ||
        header->e_ident[EI_DATA] != (Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? ELFDATA2LSB : ELFDATA2MSB) ||
        header->e_shentsize != sizeof(Elf64_Shdr))
        return {};
    const auto *sections = at<Elf64_Shdr>(bytes, header->e_shoff, header->e_shnum);
    if (!sections)
        return {};
    QSet<QByteArray> names;
    for (int s = 0; s < header->e_shnum; ++s) {
        const Elf64_Shdr &table = sections[s];
        if (table.sh_type != SHT_DYNSYM || table.sh_link >= header->e_shnum)
            continue;
        const Elf64_Shdr &strings = sections[table.sh_link];
        const auto *symbols =
            at<Elf64_Sym>(bytes, table.sh_offset, table.sh_size / sizeof(Elf64_Sym));
        const char *text = at<char>(bytes, strings.sh_offset, strings.sh_size);
        // The closing zero byte guarantees that a name starting inside the string table also ends
        // inside it.
        if (!symbols || !text || strings.sh_size == 0 || text[strings.sh_size - 1] != '\0')
            return {};
        // Undefined symbols are those the library itself wants from others, so they do not count
        // as offered.
        for (quint64 i = 0; i < table.sh_size / sizeof(Elf64_Sym); ++i)
            if (symbols[i].st_shndx != SHN_UNDEF && symbols[i].st_name < strings.sh_size)
                names.insert(QByteArray(text + symbols[i].st_name));
    }
    return names;
}
