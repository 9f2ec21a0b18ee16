// Prints where the real interface places the keys a script has to press, in the coordinates of
// a 1280 x 720 window: the lock screen's keypad ("pin-0" .. "pin-9"), the first account row, the
// help and apps buttons, and on the settings tab the restore row and the language chooser.
// The keypad takes no hardware keyboard, so the screenshot and benchmark scripts click these
// points with xdotool. Same fonts and size as the real window, hence the same layout.
#include "auth_app.h"
#include "home_shell.h"
#include "platform/preferences.h"
#include "platform/secure_box.h"
#include "screens/codes_list_view.h"
#include "store/app_lock.h"
#include "store/approvals.h"
#include "store/vault.h"
#include "support/await.h"
#include "support/memory_preferences.h"
#include "support/memory_secure_box.h"

#include <QApplication>
#include <cstdio>

using namespace keywell;

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    SecureBox::setInstance(std::make_unique<test::MemorySecureBox>());
    test::installMemoryPreferences();
    {
        AppLock lock;
        test::await(lock.setPin(QStringLiteral("123456")));
    }
    Services services{new Vault, new AppLock,
                      new Approvals(SecureBox::instance(), Preferences::instance())};
    // Five accounts or more, as the scripts seed: the search field is shown above the rows.
    QList<OtpAccount> accounts;
    for (int i = 0; i < 5; ++i) {
        OtpAccount account;
        account.id = i == 0 ? QStringLiteral("first") : QString::number(i);
        account.issuer = QStringLiteral("Example %1").arg(i);
        account.secret = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");
        accounts.append(account);
    }
    test::await(services.vault->addAll(accounts));
    test::await(services.lock->load());
    QWidget window;
    window.resize(1280, 720);
    auto* root = new AuthApp(services, &window);
    root->resize(window.size());
    window.show();
    QCoreApplication::processEvents();
    const auto print = [&window](const char* name, QWidget* widget) {
        if (widget == nullptr)
            return;
        const QPoint center = widget->mapTo(&window, widget->rect().center());
        std::printf("%s %d %d\n", name, center.x(), center.y());
    };
    for (int digit = 0; digit <= 9; ++digit) {
        const QString name = QStringLiteral("pin-%1").arg(digit);
        print(qPrintable(name), window.findChild<QWidget*>(name));
    }
    test::await(services.lock->tryPin(QStringLiteral("123456")));
    QCoreApplication::processEvents();
    if (auto* list = window.findChild<CodesListView*>(QStringLiteral("codes-list"))) {
        const QRect row = list->rowRect(list->indexForName(QStringLiteral("acct-first")));
        const QPoint center = list->viewport()->mapTo(&window, row.center());
        std::printf("first-row %d %d\n", center.x(), center.y());
    }
    print("help-button", window.findChild<QWidget*>(QStringLiteral("olva-help-button")));
    print("apps-button", window.findChild<QWidget*>(QStringLiteral("olva-apps")));
    // The settings tab, opened with Ctrl+3: its restore row and its language chooser.
    if (auto* shell = window.findChild<HomeShell*>(QStringLiteral("home-shell"))) {
        shell->selectTab(HomeShell::SettingsTab);
        QCoreApplication::processEvents();
        print("settings-restore", window.findChild<QWidget*>(QStringLiteral("settings-restore")));
        print("settings-language", window.findChild<QWidget*>(QStringLiteral("settings-language")));
    }
    return 0;
}
