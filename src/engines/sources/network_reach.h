#pragma once
// A browser's private-network rule for what a server names: a list or a redirect from a public
// address never leads to this machine or the local network; one from the local network never
// leads to this machine. Only what is written as an IP address (or "localhost") is known
// without asking DNS: a name counts as public.

#include <QUrl>

// True when target lies nearer than from (loopback nearer than a private range, a private
// range nearer than the public Internet).
bool leadsInward(const QUrl &from, const QUrl &target);
