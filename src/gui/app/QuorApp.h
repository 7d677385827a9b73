#pragma once

#include <QColor>
#include <QWidget>

class QApplication;
class Navigator;

// The application frame: the window "Video Downloader", whose navigator starts with the start-up
// screen and later holds the main window's pages.
class QuorApp : public QWidget
{
    Q_OBJECT

public:
    static constexpr QRgb accentRgb = 0xFFBB4F28;
    static QColor accentColor() { return QColor::fromRgba(accentRgb); }
    static QString fontFamily() { return QStringLiteral("Helvetica"); }

    // Application name, folders, font and colours; call once, before the frame is created.
    static void configureApplication(QApplication &application);

    explicit QuorApp(QWidget *parent = nullptr);

    Navigator *navigator() const { return m_navigator; }

private:
    Navigator *m_navigator;
};
