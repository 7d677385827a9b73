#include "DownloadBar.h"

#include "app/Theme.h"
#include "app/utils.h"
#include "base/Console.h"
#include "base/PreferenceKeys.h"
#include "base/Preferences.h"
#include "widgets/DropdownButtonWithOverlay.h"
#include "widgets/Icons.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>

const QStringList DownloadBar::_downloadTypes = {QStringLiteral("Audio"), QStringLiteral("Video")};
const QStringList DownloadBar::_audioQualities = {QStringLiteral("320k"), QStringLiteral("192k"),
                                                  QStringLiteral("128k"), QStringLiteral("64k")};
const QStringList DownloadBar::_videoQualities = {
    QStringLiteral("2160"), QStringLiteral("1440"), QStringLiteral("1080"), QStringLiteral("720"),
    QStringLiteral("480"),  QStringLiteral("360"),  QStringLiteral("240"),  QStringLiteral("144")};
const QStringList DownloadBar::_audioFormats = {QStringLiteral("mp3"), QStringLiteral("aac"), QStringLiteral("opus")};
const QStringList DownloadBar::_videoFormats = {QStringLiteral("mp4"), QStringLiteral("mkv")};
const QStringList DownloadBar::_saveToOptions = {QStringLiteral("Downloads"), QStringLiteral("Custom Folder...")};

std::function<std::optional<QString>(QWidget *)> DownloadBar::folderPicker = [](QWidget *parent) {
    const QString folder = QFileDialog::getExistingDirectory(parent);
    return folder.isEmpty() ? std::nullopt : std::optional<QString>(folder);
};

DownloadBar::DownloadBar(std::function<void(const QString &)> onUrl, QWidget *parent)
    : Card(12, parent)
    , m_onUrl(std::move(onUrl))
{
    setObjectName(QStringLiteral("downloadBar"));
    _buildTopBar();
    redraw();
}

void DownloadBar::_buildTopBar()
{
    setFixedHeight(52 + Card::shadowMargin * 2 - 1);
    setStyleSheet(
        QStringLiteral("QPushButton#pasteLink { background: %1; color: white; border: none; border-radius: 8px; "
                       "padding: 7px 14px; font-weight: 600; }"
                       "QPushButton#pasteLink:hover { background: #A84522; }"
                       "QPushButton#pasteLink:focus { outline: none; border: 2px solid %2; }"
                       "QToolButton { border: none; background: transparent; padding: 6px; border-radius: 6px; }"
                       "QToolButton:hover, QToolButton:focus { background: %3; }")
            .arg(Theme::accent.name(), Theme::ink.name(), Theme::hover.name()));
    m_paste = new QPushButton(QStringLiteral("Paste Link"), this);
    m_paste->setObjectName(QStringLiteral("pasteLink"));
    m_paste->setAccessibleName(QStringLiteral("Paste Link"));
    m_paste->setIcon(Icons::tintedIcon(QStringLiteral("assets/icons/video.svg"), Qt::white, QSize(20, 20)));
    m_paste->setIconSize(QSize(20, 20));
    m_paste->setCursor(Qt::PointingHandCursor);
    m_paste->setToolTip(QStringLiteral("Download the address on the clipboard (Ctrl+V)"));
    connect(m_paste, &QPushButton::clicked, this, &DownloadBar::_setupAutoPaste);

    const auto selector = [this](const QString &label) {
        auto *dropdown = new DropdownButtonWithOverlay(this);
        dropdown->setLabel(label);
        return dropdown;
    };
    m_type = selector(QStringLiteral("Download Type"));
    m_type->setItems(_downloadTypes);
    m_type->setOnChanged([this](const QString &type) { chooseType(type); });
    m_quality = selector(QStringLiteral("Quality"));
    m_quality->setOnChanged([this](const QString &quality) {
        _quality = quality;
        redraw();
        _savePrefs();
    });
    m_format = selector(QStringLiteral("Format"));
    m_format->setOnChanged([this](const QString &format) {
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
        return button;
    };

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(0);
    row->addWidget(m_paste);
    row->addSpacing(16);
    for (auto *dropdown : {m_type, m_quality, m_format, m_saveTo})
        row->addWidget(dropdown);
    row->addStretch(1);
    row->addWidget(iconButton(QStringLiteral("assets/icons/settings.svg"), QStringLiteral("Settings")));
    row->addWidget(iconButton(QStringLiteral("assets/icons/user_profile.svg"), QStringLiteral("Profile")));
}

void DownloadBar::redraw()
{
    const bool audio = _downloadType == QLatin1String("Audio");
    m_type->setValue(_downloadType);
    m_quality->setItems(audio ? _audioQualities : _videoQualities);
    m_quality->setValue(_quality);
    m_format->setItems(audio ? _audioFormats : _videoFormats);
    m_format->setValue(_format);
    const bool custom = _saveToOption == QLatin1String("Custom Folder...") && _customPath;
    m_saveTo->setValue(custom ? QFileInfo(*_customPath).fileName() : _saveToOption);
}

void DownloadBar::chooseType(const QString &type)
{
    _downloadType = type;
    if (type == QLatin1String("Audio")) {
        _quality = QStringLiteral("320k");
        _format = QStringLiteral("mp3");
    } else if (type == QLatin1String("Video")) {
        _quality = QStringLiteral("720");
        _format = QStringLiteral("mp4");
    }
    redraw();
    _savePrefs();
}

void DownloadBar::chooseSaveTo(const QString &option)
{
    if (option == QLatin1String("Downloads")) {
        _saveToOption = option;
        _customPath.reset();
        redraw();
        _savePrefs();
    } else if (option == QLatin1String("Custom Folder...")) {
        _browseDownloadPath();
    }
}

void DownloadBar::_browseDownloadPath()
{
    const std::optional<QString> folder = folderPicker ? folderPicker(window()) : std::nullopt;
    if (!folder)
        return;
    _customPath = QDir::cleanPath(*folder);
    _saveToOption = QStringLiteral("Custom Folder...");
    _savePrefs();
    redraw();
}

void DownloadBar::_savePrefs()
{
    Preferences &preferences = Preferences::instance();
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
        if (!savePath)
            return;
        consoleLine(QStringLiteral("Save path: ") + *savePath);
    }
    preferences.setText(PreferenceKeys::downloadPath, *savePath);
}

void DownloadBar::_loadPrefs()
{
    const Preferences &preferences = Preferences::instance();
    _downloadType = preferences.text(PreferenceKeys::downloadType, QStringLiteral("Audio"));
    if (_downloadType == QLatin1String("Audio")) {
        _quality = preferences.text(PreferenceKeys::audioQuality, QStringLiteral("320k"));
        _format = preferences.text(PreferenceKeys::audioFormat, QStringLiteral("mp3"));
    } else if (_downloadType == QLatin1String("Video")) {
        _quality = preferences.text(PreferenceKeys::videoQuality, QStringLiteral("720"));
        _format = preferences.text(PreferenceKeys::videoFormat, QStringLiteral("mp4"));
    }
    _customPath = preferences.text(PreferenceKeys::downloadPath);
    redraw();
}

void DownloadBar::_setupAutoPaste()
{
    // Blanks alone count as no text: nothing to hand on, nothing to say.
    const QString address = QApplication::clipboard()->text().trimmed();
    if (address.isEmpty())
        return;
    if (!QUrl(address, QUrl::TolerantMode).isValid()) {
        showMessage(this, QStringLiteral("Unsupported URL format."));
        return;
    }
    if (m_onUrl)
        m_onUrl(address);
    showMessage(this, QStringLiteral("Url Pasted from Clipboard"));
}
