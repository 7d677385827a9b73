#pragma once

#include "screens/FileListScreen.h"

class QLineEdit;
class QToolButton;

// The design shared by the all, audio and video screens: the files lying directly in the download
// folder, under a bar with a search field and the delete button of the marked files, in a card
// with the column titles "Files", "Duration" and "Action".
class LibraryFilesScreen : public FileListScreen
{
    Q_OBJECT

public:
    QLineEdit *searchField() const { return m_search; }
    QToolButton *deleteButton() const { return m_delete; }

protected:
    // `extensions` empty: every file. `placeholderAsset`: the icon of a row's file. `kind`: what the
    // screen lists, for its empty list ("audio files": "No audio files in ~/Downloads/QUOR").
    LibraryFilesScreen(const QStringList &extensions, const QString &placeholderAsset, const QString &kind,
                       const FileLauncher &files, QWidget *parent = nullptr);

    QWidget *_buildSecondBar();
    void selectionShown() override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void followWindow();
    void fitToWindow();

    QLineEdit *m_search = nullptr;
    QToolButton *m_delete = nullptr;
    QWidget *m_card = nullptr;
    QWidget *m_window = nullptr;
};
