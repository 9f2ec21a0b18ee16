// Prints where the real interface places the keys a script has to press, in the coordinates of
// a window of the size given as "WIDTHxHEIGHT" (1280 x 720 by default): the lock screen's keypad
// ("pin-0" .. "pin-9"), the first account row, the help and apps buttons, and on the settings tab
// the restore row and the language chooser. The keypad takes no hardware keyboard, so the
// screenshot and benchmark scripts click these points with xdotool. Same fonts and size as the real
// window, hence the same layout.
#include "auth_app.h"
#include "home_shell.h"
#include "probe_support.h"
#include "screens/codes_list_view.h"
#include "support/await.h"

#include <QApplication>
#include <cstdio>

using namespace keywell;

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // Five accounts or more, as the scripts seed: the search field is shown above the rows.
    QList<OtpAccount> accounts = bench::sampleAccounts(5);
    accounts.first().id = QStringLiteral("first");
    Services services = bench::memoryServices(accounts, QStringLiteral("123456"));
    QSize size(1280, 720);
    if (argc > 1) {
        const QStringList parts = QString::fromLocal8Bit(argv[1]).split(QLatin1Char('x'));
        if (parts.size() == 2 && parts[0].toInt() > 0 && parts[1].toInt() > 0)
            size = QSize(parts[0].toInt(), parts[1].toInt());
    }
    QWidget window;
    window.resize(size);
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
