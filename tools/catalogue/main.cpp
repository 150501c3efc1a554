// sonfel-catalogue: prints every node of the three built-in menu trees, one TAB-separated
// line each, so a deployer sees exactly which addresses their server slot table produces.

#include "catalogue_listing.h"

#include <cstdio>

int main()
{
    const QByteArray listing = catalogueListing().toUtf8();
    std::fwrite(listing.constData(), 1, std::size_t(listing.size()), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
