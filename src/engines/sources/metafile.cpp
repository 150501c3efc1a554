#include "metafile.h"

#include "clip_reference.h"
#include "metafile_detect.h"
#include "metafile_formats.h"
#include "metafile_text.h"
#include "scheme_table.h"

bool isNetworkScheme(const QString &scheme)
{
    return schemeRow(scheme) != nullptr;
}

bool isHttpScheme(const QString &scheme)
{
    const SchemeRow *row = schemeRow(scheme);
    return row && row->http;
}

// The kind to read the text as: what the text itself says first, then what the server and
// the address's name suggest, then whether it is a bare list of addresses.
static MetafileKind kindOf(const QString &text, const QString &contentType, const QUrl &base)
{
    if (const MetafileKind signed_ = kindFromSignature(text); signed_ != MetafileKind::NotMetafile)
        return signed_;
    MetafileKind hinted = kindFromContentType(contentType);
    if (hinted == MetafileKind::NotMetafile)
        hinted = kindFromPath(base.path());
    // Markup formats are recognised only by their root element; without it, the server's
    // word alone does not make a list of the text.
    if (hinted == MetafileKind::Asx || hinted == MetafileKind::Smil)
        hinted = MetafileKind::NotMetafile;
    return hinted != MetafileKind::NotMetafile ? hinted : kindOfAddressList(text);
}

MetafileParse parseMetafile(const QByteArray &bytes, const QString &contentType, const QUrl &base)
{
    const QByteArray limited = bytes.left(MetafileMaxBytes);
    if (limited.isEmpty() || looksLikeMedia(limited.left(SniffBytes)))
        return {};
    const QString text = decodeMetafileText(limited);
    if (std::optional<PlayerList> player = readPlayerList(text, base)) {
        MetafileParse parse;
        if (player->kind == PlayerList::Kind::HlsMaster) {
            ClipCollector variant;
            variant.add(player->variant, QString(), base);
            parse = variant.take(MetafileKind::M3u);
        }
        parse.player = std::move(player);
        return parse;
    }
    switch (kindOf(text, contentType, base)) {
    case MetafileKind::Ram:
        return parseRam(text, base);
    case MetafileKind::M3u:
        return parseM3u(text, base);
    case MetafileKind::Pls:
        return parsePls(text, base);
    case MetafileKind::Reference:
        return parseReference(text, base);
    case MetafileKind::Asx:
        return parseAsx(text, base);
    case MetafileKind::Smil:
        return parseSmil(text, base);
    case MetafileKind::NotMetafile:
        break;
    }
    return {};
}
