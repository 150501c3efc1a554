#pragma once
// Tells, before the radio's first window goes on the screen, whether libmpv can be opened at
// all, without opening it (that takes longer than the rest of start-up and is done behind the
// window). Caught here: libmpv or a library below it missing or of a wrong version, and a
// libmpv.so that lacks the client API. A failure only the real opening sees (an initialisation
// that fails) is still reported once the library is open.

#include <QByteArray>
#include <QSet>
#include <QString>

#include <optional>
#include <sys/types.h>

class LibraryPrecheck {
public:
    // Starts the dynamic loader's listing of libmpv; returns at once. Needs no QCoreApplication:
    // started first thing, the listing runs while the application is being made, and the
    // window need not wait for it (it waited about 6 ms when started after QApplication).
    LibraryPrecheck();
    ~LibraryPrecheck();
    LibraryPrecheck(const LibraryPrecheck &) = delete;
    LibraryPrecheck &operator=(const LibraryPrecheck &) = delete;
    // Why libmpv cannot be opened, or nothing when it can or the listing could not tell. Waits
    // for the listing the first time (it is over before the window is built, mostly).
    std::optional<QString> failure();

private:
    // The listing, read to its end within the time it may take; nothing when it did not end.
    std::optional<QByteArray> readListing();

    pid_t m_pid = -1;
    int m_output = -1; // the listing's standard output and error
    std::optional<std::optional<QString>> m_verdict;
};

// Why the dynamic loader's listing (LD_TRACE_LOADED_OBJECTS output) shows that the library
// named soname cannot be opened; the path it lists for that library in *path.
std::optional<QString> listingFailure(const QByteArray &listing, const QByteArray &soname,
                                      QString *path);

// The names of the dynamic symbols an ELF shared object defines, or nothing when the file is no
// 64-bit ELF object of this machine's byte order.
std::optional<QSet<QByteArray>> definedSymbols(const QString &path);
