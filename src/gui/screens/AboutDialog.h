#pragma once

#include <QDialog>

class QDialogButtonBox;
class QLabel;

// The about box, opened by the download bar's "Profile" button (and by "Buy Me Quors" when no
// support page is configured): the application's name, version and purpose, and the licences of
// the programs and libraries it uses and ships with.
class AboutDialog : public QDialog
{
    Q_OBJECT

public:
    explicit AboutDialog(QWidget *parent = nullptr);

    QLabel *nameLabel() const { return m_name; }
    QLabel *versionLabel() const { return m_version; }
    QLabel *licencesLabel() const { return m_licences; }
    QDialogButtonBox *buttons() const { return m_buttons; }

    // The licence lines, one per component, as shown.
    static QStringList licenceLines();

private:
    QLabel *m_name = nullptr;
    QLabel *m_version = nullptr;
    QLabel *m_licences = nullptr;
    QDialogButtonBox *m_buttons = nullptr;
};
