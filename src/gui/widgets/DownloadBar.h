#pragma once

#include "download/DownloadPrefs.h"

#include "style/Card.h"
#include <QStringList>

#include <functional>
#include <optional>

class DropdownButtonWithOverlay;
class QFrame;
class QLabel;
class QPushButton;
class Spinner;
class QToolButton;

// The bar across the top of the main window: "Paste Link", the four selectors (download type,
// quality, format, save location) and two icon buttons. Its values are written to the preferences
// store at every change; that store is how they reach the download engine.
class QHBoxLayout;

class DownloadBar : public Card
{
    Q_OBJECT

public:
    static const QStringList _downloadTypes;
    static const QStringList _audioQualities;
    static const QStringList _videoQualities;
    static const QStringList _audioFormats;
    static const QStringList _videoFormats;
    static const QStringList _saveToOptions;

    // Asks the person for a folder, starting in `startFolder` (the folder in use); nothing when
    // they cancel.
    using PickFolder = std::function<std::optional<QString>(QWidget *parent, const QString &startFolder)>;
    // The save folder in use: the chosen one, or else the Downloads folder.
    QString saveFolder() const;
    // What the bar shows now, as the choices of a download added now.
    DownloadPrefs choices() const;

    // onUrl receives each address that "Paste Link" accepts.
    // `pickFolder` asks for the custom save folder.
    DownloadBar(std::function<void(const QString &)> onUrl, PickFolder pickFolder, QWidget *parent = nullptr);

    void _loadPrefs();
    void _savePrefs();
    void _browseDownloadPath();
    // The paste action: the clipboard's text, trimmed and tested, handed on.
    void _setupAutoPaste();
    // The same for a link from elsewhere (one dropped on the window): trimmed, tested, handed on,
    // and `taken` shown when it was.
    void takeAddress(const QString &text, const QString &taken);

    QString downloadType() const { return _downloadType; }
    QString quality() const { return _quality; }
    QString format() const { return _format; }
    QString saveToOption() const { return _saveToOption; }
    std::optional<QString> customPath() const { return _customPath; }

    DropdownButtonWithOverlay *typeSelector() const { return m_type; }
    DropdownButtonWithOverlay *qualitySelector() const { return m_quality; }
    DropdownButtonWithOverlay *formatSelector() const { return m_format; }
    DropdownButtonWithOverlay *saveToSelector() const { return m_saveTo; }
    QPushButton *pasteButton() const { return m_paste; }
    // The height of a row of controls.
    static constexpr int rowHeight = 52;
    // Whether the selectors lie on a row of their own (the window is too narrow for one row).
    bool hasTwoRows() const { return m_twoRows; }

    // How many addresses are being looked up: while any is, a turning arc and "Looking up 1 link…"
    // below the bar say that the paste was taken.
    void setLookups(int count);
    // Null until the first lookup.
    QLabel *lookupLabel() const { return m_lookupText; }

Q_SIGNALS:
    // The "Settings" and "Profile" buttons were pressed; the window opens what they stand for.
    void settingsRequested();
    void profileRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    void _buildTopBar();
    // One row when everything fits at its full width, else the selectors on a second row.
    void arrangeRows();
    void redraw();
    void chooseType(const QString &type);
    void chooseSaveTo(const QString &option);

    std::function<void(const QString &)> m_onUrl;
    void placeLookup();

    PickFolder m_pickFolder;
    QFrame *m_lookup = nullptr;
    Spinner *m_lookupSpinner = nullptr;
    QLabel *m_lookupText = nullptr;
    QString _downloadType = QStringLiteral("Audio");
    QString _quality = QStringLiteral("320k");
    QString _format = QStringLiteral("mp3");
    QString _saveToOption = QStringLiteral("Downloads");
    std::optional<QString> _customPath;

    QHBoxLayout *m_firstRow = nullptr;
    QHBoxLayout *m_secondRow = nullptr;
    bool m_twoRows = false;
    QPushButton *m_paste = nullptr;
    DropdownButtonWithOverlay *m_type = nullptr;
    DropdownButtonWithOverlay *m_quality = nullptr;
    DropdownButtonWithOverlay *m_format = nullptr;
    DropdownButtonWithOverlay *m_saveTo = nullptr;
};
