#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace keywell {

class AutoBackup;

// A standing notice on the codes screen: an automatic backup that failed, shown until one
// succeeds; or, with automatic backups off, the monthly reminder that no backup holds the
// latest changes, until the user puts it away.
class BackupBanner final : public QWidget {
public:
    BackupBanner(AutoBackup& backups, QWidget* parent = nullptr);

private:
    void _update();

    AutoBackup& _backups;
    QLabel* _text;
    QPushButton* _dismiss;
};

} // namespace keywell
