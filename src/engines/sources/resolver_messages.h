#pragma once
// The Chinese texts source resolution shows that name the address it refused; every other
// failure shows the text of its cause (causeText).

#include <QString>

namespace ResolverMessage {

QString refused(const QString &address);        // 拒绝播放：不支持的地址 ...
QString invalid(const QString &address);        // 拒绝播放：无效的地址 ...
QString redirectRefused(const QString &target); // 拒绝跳转：不支持的地址 ...

} // namespace ResolverMessage
