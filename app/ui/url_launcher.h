#pragma once

#include <QUrl>
#include <memory>

namespace keywell::ui {

// Opens an address in the external application that handles it (browser, mail, phone). One
// shared instance; tests replace it so nothing is launched.
class UrlLauncher {
public:
    virtual ~UrlLauncher() = default;
    // False when nothing could open it.
    virtual bool open(const QUrl& url) = 0;

    static UrlLauncher& instance();
    static void setInstance(std::unique_ptr<UrlLauncher> launcher);
};

} // namespace keywell::ui
