/*
 * Shows the bar on which the user pastes a link and chooses type, quality, format and save folder.
 * The choices live in a few members: a selector's callback checks and changes them, redraw() shows
 * them and _savePrefs() stores them, while _loadPrefs() brings the stored ones back. choices()
 * gives them out in validated form. A pasted address goes through takeAddress() to the callback
 * given at construction. arrangeRows() fits the controls to the width on one row or two, and a
 * small label hung below the bar tells how many links are being looked up.
 */
#include "widgets/DownloadBar.h"

#include "base/Console.h"
#include "base/PreferenceKeys.h"
#include "base/Preferences.h"
#include "download/DownloadPrefs.h"
#include "download/WebAddress.h"
#include "style/Icons.h"
#include "style/Theme.h"
#include "widgets/DropdownButtonWithOverlay.h"
#include "widgets/Spinner.h"
#include "widgets/utils.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

// The choices live in core, where the engine reads the stored values against the same lists.
const QStringList DownloadBar::_downloadTypes = DownloadPrefs::downloadTypes();
const QStringList DownloadBar::_audioQualities = DownloadPrefs::audioQualities();
const QStringList DownloadBar::_videoQualities = DownloadPrefs::videoQualities();
const QStringList DownloadBar::_audioFormats = DownloadPrefs::audioFormats();
const QStringList DownloadBar::_videoFormats = DownloadPrefs::videoFormats();
// The same two texts are compared literally in redraw(), chooseSaveTo() and _loadPrefs(), so a
// change here has to be made there too.
const QStringList DownloadBar::_saveToOptions = {QStringLiteral("Downloads"), QStringLiteral("Custom Folder...")};

namespace {

// Whether a stored save folder is the user's Downloads folder.
bool isDownloadsFolder(const QString &path)
{
    // Compares the cleaned paths first, so a trailing slash makes no difference, and then the
    // canonical ones, so a symbolic link to the folder counts as the folder.
    const std::optional<QString> downloads = getDownloadsFolderPath();
    if (!downloads)
        return false;
    if (QDir::cleanPath(path) == QDir::cleanPath(*downloads))
        return true;
    const QString canonical = QFileInfo(path).canonicalFilePath();
    // A path that does not exist has an empty canonical form; without this check two missing
    // folders would pass as the same one.
    return !canonical.isEmpty() && canonical == QFileInfo(*downloads).canonicalFilePath();
}

} // namespace

// Shows the members' starting values; stored choices come in through _loadPrefs(), which is not
// called here. redraw() needs the selectors, so the bar is built first.
DownloadBar::DownloadBar(std::function<void(const QString &)> onUrl, PickFolder pickFolder, QWidget *parent)
    : Card(standardRadius, parent)
    , m_onUrl(std::move(onUrl))
    , m_pickFolder(std::move(pickFolder))
{
    setObjectName(QStringLiteral("downloadBar"));
    _buildTopBar();
    redraw();
}

void DownloadBar::_buildTopBar()
{
    // The extra height is what Card keeps free for its shadow: 2 pixels above and 5 below,
    // together 2 * 4 - 1.
    setFixedHeight(rowHeight + Card::shadowMargin * 2 - 1);
    // Each button carries its own style sheet: one on the bar would put the selectors, which
    // paint themselves, through the style sheet machinery too.
    m_paste = new QPushButton(QStringLiteral("Paste Link"), this);
    m_paste->setObjectName(QStringLiteral("pasteLink"));
    m_paste->setStyleSheet(
        QStringLiteral("QPushButton#pasteLink { background: %1; color: white; border: none; border-radius: 8px; "
                       "padding: 7px 14px; font-weight: 600; }"
                       "QPushButton#pasteLink:hover { background: #A84522; }"
                       "QPushButton#pasteLink:focus { outline: none; border: 2px solid %2; }")
            .arg(Theme::accent.name(), Theme::ink.name()));
    m_paste->setAccessibleName(QStringLiteral("Paste Link"));
    m_paste->setIcon(Icons::tintedIcon(QStringLiteral("assets/icons/video.svg"), Qt::white, QSize(20, 20)));
    m_paste->setIconSize(QSize(20, 20));
    m_paste->setCursor(Qt::PointingHandCursor);
    // Reached with Tab; a click leaves no focus frame behind.
    m_paste->setFocusPolicy(Qt::TabFocus);
    m_paste->setToolTip(QStringLiteral("Download the address on the clipboard (Ctrl+V)"));
    connect(m_paste, &QPushButton::clicked, this, &DownloadBar::_setupAutoPaste);

    const auto selector = [this](const QString &label) {
        auto *dropdown = new DropdownButtonWithOverlay(this);
        dropdown->setLabel(label);
        return dropdown;
    };
    m_type = selector(QStringLiteral("Download Type"));
    m_type->setShortLabel(QStringLiteral("Type"));
    m_type->setItems(_downloadTypes);
    m_type->setOnChanged([this](const QString &type) { chooseType(type); });
    m_quality = selector(QStringLiteral("Quality"));
    // The selectors' callbacks work alike: check the value, take it into the member, redraw, save.
    m_quality->setOnChanged([this](const QString &quality) {
        // Only a choice of the current type is taken, whatever list it came from.
        if (!DownloadPrefs::qualities(_downloadType).contains(quality))
            return;
        _quality = quality;
        redraw();
        _savePrefs();
    });
    m_format = selector(QStringLiteral("Format"));
    m_format->setOnChanged([this](const QString &format) {
        if (!DownloadPrefs::formats(_downloadType).contains(format))
            return;
        _format = format;
        redraw();
        _savePrefs();
    });
    m_saveTo = selector(QStringLiteral("Save To"));
    m_saveTo->setItems(_saveToOptions);
    m_saveTo->setOnChanged([this](const QString &option) { chooseSaveTo(option); });

    const auto iconButton = [this](const QString &asset, const QString &name) {
        auto *button = new QToolButton(this);
        Theme::setUpToolButton(button, Icons::tintedIcon(asset, Theme::inkSoft, Theme::toolIconSize), name);
        button->setStyleSheet(
            QStringLiteral("QToolButton { border: none; background: transparent; padding: 6px; border-radius: 6px; }"
                           "QToolButton:hover, QToolButton:focus { background: %1; }")
                .arg(Theme::hover.name()));
        return button;
    };

    auto *rows = new QVBoxLayout(this);
    // These side margins and the gap of 16 after Paste Link are counted again as plain numbers in
    // arrangeRows(); keep them in step.
    rows->setContentsMargins(8, 0, 8, 0);
    rows->setSpacing(0);
    m_firstRow = new QHBoxLayout;
    m_firstRow->setSpacing(0);
    m_secondRow = new QHBoxLayout;
    m_secondRow->setSpacing(0);
    rows->addLayout(m_firstRow);
    rows->addLayout(m_secondRow);
    m_firstRow->addWidget(m_paste);
    m_firstRow->addSpacing(16);
    for (auto *dropdown : {m_type, m_quality, m_format, m_saveTo})
        m_firstRow->addWidget(dropdown);
    // Takes up the spare width, so the two icon buttons stay at the right end.
    m_firstRow->addStretch(1);
    auto *settings = iconButton(QStringLiteral("assets/icons/settings.svg"), QStringLiteral("Settings"));
    settings->setObjectName(QStringLiteral("settingsButton"));
    connect(settings, &QToolButton::clicked, this, &DownloadBar::settingsRequested);
    m_firstRow->addWidget(settings);
    auto *profile = iconButton(QStringLiteral("assets/icons/user_profile.svg"), QStringLiteral("Profile"));
    profile->setObjectName(QStringLiteral("profileButton"));
    connect(profile, &QToolButton::clicked, this, &DownloadBar::profileRequested);
    m_firstRow->addWidget(profile);
}

void DownloadBar::arrangeRows()
{
    // One row with the whole captions when it fits; else one row with the short ones; else the
    // selectors on a second row of their own, whole when they fit there.
    const QList<DropdownButtonWithOverlay *> selectors{m_type, m_quality, m_format, m_saveTo};
    const auto selectorsWidth = [&selectors](bool compact) {
        int sum = 0;
        for (const DropdownButtonWithOverlay *selector : selectors)
            sum += selector->widthFor(compact);
        return sum;
    };
    // The layout's 8 on both sides plus the card's shadow margins.
    const int margins = 16 + 2 * Card::shadowMargin;
    int controls = m_paste->sizeHint().width() + 16;
    // Sums up the tool buttons that are direct children of the bar, so another one made by
    // iconButton is counted without a change here.
    for (auto *button : findChildren<QToolButton *>(QString(), Qt::FindDirectChildrenOnly))
        controls += button->sizeHint().width();
    const int room = width() - margins;
    // Say the controls need 250 and the selectors 600 whole or 400 short. A room of 900 takes one
    // row with whole captions and 700 one row with short ones (650). 620 is too little for that,
    // but a second row holds the whole captions; at 580 they are short there too.
    const bool twoRows = room < controls + selectorsWidth(true);
    const bool compact = twoRows ? room < selectorsWidth(false) : room < controls + selectorsWidth(false);
    for (DropdownButtonWithOverlay *selector : selectors)
        selector->setCompact(compact);
    // The captions are already set; the layouts are touched only when the number of rows changes.
    if (twoRows == m_twoRows)
        return;
    m_twoRows = twoRows;
    for (QWidget *selector : selectors) {
        // Taken out of both rows, since removing a widget from a layout it is not in does nothing.
        m_firstRow->removeWidget(selector);
        m_secondRow->removeWidget(selector);
    }
    if (twoRows) {
        for (QWidget *selector : selectors)
            m_secondRow->addWidget(selector);
        m_secondRow->addStretch(1);
    } else {
        // Back after Paste Link and its gap.
        while (QLayoutItem *item = m_secondRow->takeAt(0))
            delete item;
        // Paste Link is item 0 and its gap item 1, so the selectors start at 2, ahead of the
        // stretch and the icon buttons.
        for (qsizetype i = 0; i < selectors.size(); ++i)
            m_firstRow->insertWidget(static_cast<int>(2 + i), selectors.at(i));
    }
    // This resizes the bar and so leads back here through resizeEvent(), but the rows are chosen
    // by width, not height, so that call stops at the early return.
    setFixedHeight((twoRows ? 2 * rowHeight : rowHeight) + Card::shadowMargin * 2 - 1);
}

// Shows how many links are being looked up; at 0 the label is hidden and kept for the next time.
// Until there is a first lookup nothing is created.
void DownloadBar::setLookups(int count)
{
    const bool busy = count > 0;
    if (!busy && !m_lookup)
        return;
    if (!m_lookup) {
        // Made at the first lookup. It hangs below the middle of the bar, over the gap above the
        // page, so the bar's own controls keep their room.
        m_lookup = new QFrame(window());
        m_lookup->setObjectName(QStringLiteral("lookup"));
        m_lookup->setStyleSheet(QStringLiteral("QFrame#lookup { background: white; border: 1px solid %1; "
                                               "border-radius: 13px; }")
                                    .arg(Theme::line.name()));
        auto *row = new QHBoxLayout(m_lookup);
        row->setContentsMargins(10, 4, 12, 4);
        row->setSpacing(6);
        m_lookupSpinner = new Spinner(Theme::accent, m_lookup);
        m_lookupSpinner->setFixedSize(16, 16);
        m_lookupText = new QLabel(m_lookup);
        QFont small = m_lookupText->font();
        small.setPixelSize(13);
        m_lookupText->setFont(small);
        QPalette quiet = m_lookupText->palette();
        quiet.setColor(QPalette::WindowText, Theme::inkSoft);
        m_lookupText->setPalette(quiet);
        row->addWidget(m_lookupSpinner);
        row->addWidget(m_lookupText);
    }
    if (busy) {
        m_lookupText->setText(count == 1 ? QStringLiteral("Looking up 1 link\u2026")
                                         : QStringLiteral("Looking up %1 links\u2026").arg(count));
        m_lookupSpinner->setAccessibleName(m_lookupText->text());
        // Placed after the text is set, because its width decides where it is centred, and raised
        // above the window's other children.
        placeLookup();
        m_lookup->raise();
    }
    m_lookup->setVisible(busy);
}

void DownloadBar::placeLookup()
{
    // The position below is in window() coordinates, which fit only while the label is a child of
    // that same window.
    if (!m_lookup || m_lookup->parentWidget() != window())
        return;
    m_lookup->adjustSize();
    // For a bar 800 wide that starts at x 10 in the window, the middle is at 410; a label 180 wide
    // then goes to x 320, 20 pixels below the bar's lower edge.
    const QPoint below = mapTo(window(), QPoint(width() / 2, height()));
    m_lookup->move(below.x() - m_lookup->width() / 2, below.y() + 20);
}

void DownloadBar::resizeEvent(QResizeEvent *event)
{
    Card::resizeEvent(event);
    // Rows before label: a change of rows changes the bar's height, from which the label hangs.
    arrangeRows();
    placeLookup();
}

void DownloadBar::moveEvent(QMoveEvent *event)
{
    Card::moveEvent(event);
    // The label is a child of the window, not of the bar, so it does not move along by itself.
    placeLookup();
}

// Brings the selectors in line with the members and stores nothing; callers that change a choice
// also call _savePrefs().
void DownloadBar::redraw()
{
    m_type->setValue(_downloadType);
    // New choices close a list that is open on the old ones.
    m_quality->setItems(DownloadPrefs::qualities(_downloadType));
    m_quality->setValue(_quality);
    m_format->setItems(DownloadPrefs::formats(_downloadType));
    m_format->setValue(_format);
    // Both are needed: after _loadPrefs() a path can be set while the option is Downloads, when
    // the stored folder is the Downloads folder itself.
    const bool custom = _saveToOption == QLatin1String("Custom Folder...") && _customPath;
    // Cleaning drops a trailing slash, after which fileName() would be empty: "/home/u/Music/"
    // shows as "Music".
    m_saveTo->setValue(custom ? QFileInfo(QDir::cleanPath(*_customPath)).fileName() : _saveToOption);
    // The whole path where the value shows only the folder's name.
    m_saveTo->setToolTip(QDir::toNativeSeparators(saveFolder()));
    // New values may need more room, or less.
    arrangeRows();
}

void DownloadBar::chooseType(const QString &type)
{
    if (!_downloadTypes.contains(type))
        return;
    _downloadType = type;
    // The lists differ by type, so the old quality and format may not exist in the new one. Both
    // start at the type's defaults, which _savePrefs() then stores for it.
    _quality = DownloadPrefs::defaultQuality(type);
    _format = DownloadPrefs::defaultFormat(type);
    redraw();
    _savePrefs();
}

void DownloadBar::chooseSaveTo(const QString &option)
{
    if (option == QLatin1String("Downloads")) {
        _saveToOption = option;
        // saveFolder() prefers a custom path whatever the option says, so it has to go for
        // Downloads to take effect.
        _customPath.reset();
        redraw();
        _savePrefs();
    } else if (option == QLatin1String("Custom Folder...")) {
        _browseDownloadPath();
    }
}

void DownloadBar::_browseDownloadPath()
{
    // Without a picker, or when it returns no folder, the earlier choice stays as it was and
    // nothing is saved.
    const std::optional<QString> folder = m_pickFolder ? m_pickFolder(window(), saveFolder()) : std::nullopt;
    if (!folder)
        return;
    _customPath = QDir::cleanPath(*folder);
    _saveToOption = QStringLiteral("Custom Folder...");
    _savePrefs();
    redraw();
}

// The custom path if there is one, else the user's Downloads folder, else an empty string when
// that cannot be found; choices() replaces the empty one with a default.
QString DownloadBar::saveFolder() const
{
    if (_customPath)
        return *_customPath;
    return getDownloadsFolderPath().value_or(QString());
}

DownloadPrefs DownloadBar::choices() const
{
    DownloadPrefs choices;
    // The type is settled first, because quality and format are checked against the lists of that
    // type.
    choices.downloadType = DownloadPrefs::validType(_downloadType);
    choices.downloadQuality = DownloadPrefs::validQuality(choices.downloadType, _quality);
    choices.downloadFormat = DownloadPrefs::validFormat(choices.downloadType, _format);
    choices.downloadPath = saveFolder();
    if (choices.downloadPath.isEmpty())
        choices.downloadPath = DownloadPrefs::defaultDownloadPath();
    return choices;
}

void DownloadBar::_savePrefs()
{
    Preferences &preferences = Preferences::instance();
    // Audio and video have keys of their own, so choosing for one leaves the other's stored
    // quality and format alone.
    if (_downloadType == QLatin1String("Audio")) {
        preferences.setText(PreferenceKeys::audioQuality, _quality);
        preferences.setText(PreferenceKeys::audioFormat, _format);
    } else if (_downloadType == QLatin1String("Video")) {
        preferences.setText(PreferenceKeys::videoQuality, _quality);
        preferences.setText(PreferenceKeys::videoFormat, _format);
    }
    preferences.setText(PreferenceKeys::downloadType, _downloadType);
    std::optional<QString> savePath = _customPath;
    if (!savePath) {
        savePath = getDownloadsFolderPath();
        // With no folder to name, the path stored earlier is left in place; the other choices have
        // been stored by now.
        if (!savePath)
            return;
        consoleLine(QStringLiteral("Save path: ") + *savePath);
    }
    preferences.setText(PreferenceKeys::downloadPath, *savePath);
}

void DownloadBar::_loadPrefs()
{
    // Read as the engine reads them: a value that is not one of its type's choices is the default.
    const DownloadPrefs stored = DownloadPrefs::fromPreferences(Preferences::instance());
    _downloadType = stored.downloadType;
    _quality = stored.downloadQuality;
    _format = stored.downloadFormat;
    // The stored folder is kept as it is; one other than the Downloads folder is a custom one,
    // shown by its own name.
    _customPath = Preferences::instance().text(PreferenceKeys::downloadPath);
    // An empty stored path counts as none, so that saveFolder() falls back to the Downloads
    // folder.
    if (_customPath && _customPath->isEmpty())
        _customPath.reset();
    _saveToOption = _customPath && !isDownloadsFolder(*_customPath) ? QStringLiteral("Custom Folder...")
                                                                    : QStringLiteral("Downloads");
    redraw();
}

// Runs at a click on Paste Link and hands the clipboard's text to takeAddress(), which does the
// checking.
void DownloadBar::_setupAutoPaste()
{
    takeAddress(QApplication::clipboard()->text(), QStringLiteral("Url Pasted from Clipboard"));
}

// Checks a text and passes it on, trimmed, to the callback; `taken` is the message shown once it
// is accepted. Text that is not a web address gets a message of its own and goes no further.
void DownloadBar::takeAddress(const QString &text, const QString &taken)
{
    // Blanks alone count as no text: nothing to hand on, nothing to say.
    const QString address = text.trimmed();
    if (address.isEmpty())
        return;
    if (!isWebAddress(address)) {
        showMessage(this, QStringLiteral("Unsupported URL format."));
        return;
    }
    // Calling an empty std::function would throw.
    if (m_onUrl)
        m_onUrl(address);
    showMessage(this, taken);
}
