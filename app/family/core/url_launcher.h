#pragma once

#include "platform/shared_instance.h"

#include <QCoroTask>
#include <QUrl>
#include <memory>

namespace keywell {

// Opens addresses in an application outside the app (the browser, mail, phone). One shared
// instance; tests install their own to see what would have been opened.
class UrlLauncher : public SharedInstance<UrlLauncher> {
public:
    virtual ~UrlLauncher() = default;
    // Whether the system took the address. Never throws.
    virtual QCoro::Task<bool> open(QUrl url) = 0;

    // The shared launcher made on first use: the desktop's own.
    static std::unique_ptr<UrlLauncher> makeDefault();
};

// The desktop's launcher (QDesktopServices).
class DesktopUrlLauncher final : public UrlLauncher {
public:
    QCoro::Task<bool> open(QUrl url) override;
};

} // namespace keywell
