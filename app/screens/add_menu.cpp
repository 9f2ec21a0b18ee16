/*
 * Builds the add menu as a bottom sheet, waits for the user's choice and then runs the matching
 * flow to its end. Each entry returns a result word. The three scanning entries all return "scan"
 * and lead to the one scanner, whose readings go together to handleCodes. "import-file" goes to
 * chooseAndImportFromApp and "key" to the key form. A QPointer on the context is checked after
 * each await, so nothing opens on a widget destroyed while the sheet or scanner was up.
 */
#include "screens/add_menu.h"

#include "i18n/i18n.h"
#include "screens/add_key_screen.h"
#include "screens/handle_code.h"
#include "screens/import_from_app.h"
#include "screens/scan_screen.h"
#include "ui/bottom_sheet.h"
#include "ui/hud_colors.h"

#include <QPointer>
#include <QWidget>

namespace keywell {

QCoro::Task<void> showAddMenu(QWidget* context, Services services) {
    // Turns null if the context widget is destroyed during any of the awaits below, which is what
    // every later check relies on.
    const QPointer<QWidget> shown(context);
    auto* sheet = new ui::BottomSheet(context);
    sheet->setObjectName(QStringLiteral("add-menu"));
    const QColor text = QColor::fromRgba(hud::text);
    sheet->addEntry(ui::Icon::QrScanner, text, t(QStringLiteral("Scan a QR code")),
                    t(QStringLiteral("The code a website shows when you turn on 2-step sign-in")),
                    QStringLiteral("scan"));
    sheet->addEntry(ui::Icon::Keyboard, text, t(QStringLiteral("Enter a setup key")), QString(),
                    QStringLiteral("key"));
    sheet->addEntry(ui::Icon::SwapArrows, text,
                    t(QStringLiteral("Import from Google Authenticator")),
                    t(QStringLiteral("In Google Authenticator: ⋮ → Transfer accounts → Export, "
                                     "then scan that QR here")),
                    QStringLiteral("scan"));
    sheet->addEntry(ui::Icon::Restore, text, t(QStringLiteral("Import from another app…")),
                    t(QStringLiteral("A file exported by Aegis, 2FAS, Bitwarden, Ente Auth and "
                                     "others")),
                    QStringLiteral("import-file"));
    sheet->addEntry(ui::Icon::PhoneLock, QColor::fromRgba(hud::secondary),
                    t(QStringLiteral("Pair for one-tap sign-in")),
                    t(QStringLiteral("Scan the QR on your TAVERO security page")),
                    QStringLiteral("scan"));
    // Three entries share the result word "scan"; their keys tell them apart.
    const QList<QWidget*> entries = sheet->panel()->findChildren<QWidget*>(
        QStringLiteral("sheet-scan"), Qt::FindDirectChildrenOnly);
    // The renaming relies on findChildren listing the three "sheet-scan" entries in the order they
    // were added: scan, transfer import, then pair. If fewer are found, only those get names.
    const char* const names[] = {"add-scan", "add-import", "add-pair"};
    for (int i = 0; i < entries.size() && i < 3; ++i)
        entries[i]->setObjectName(QString::fromLatin1(names[i]));
    // Gives the file-import entry a name in the same add- scheme. When no such child is found,
    // nothing is renamed.
    if (QWidget* importing = sheet->panel()->findChild<QWidget*>(
            QStringLiteral("sheet-import-file"), Qt::FindDirectChildrenOnly))
        importing->setObjectName(QStringLiteral("add-import-file"));

    auto choosing = sheet->exec();
    // Any choice other than the three words below runs nothing and the coroutine simply ends.
    const QString choice = co_await choosing;
    if (!shown)
        co_return;
    if (choice == QLatin1String("scan")) {
        // The scanner takes the guarded context as its parent, and its exec yields every text that
        // one reading found.
        auto* scanner = new ScanScreen(shown);
        auto scanning = scanner->exec();
        const QStringList texts = co_await scanning;
        // An empty list, meaning nothing was read, or a vanished context ends here with no
        // message.
        if (!shown || texts.isEmpty())
            co_return;
        // Everything one reading found is one operation with one message.
        auto handling = handleCodes(shown, services, texts);
        co_await handling;
    } else if (choice == QLatin1String("import-file")) {
        auto importing = chooseAndImportFromApp(shown, services);
        co_await importing;
    } else if (choice == QLatin1String("key")) {
        auto* form = new AddKeyScreen(shown, services);
        auto filling = form->exec();
        co_await filling;
    }
}

} // namespace keywell
