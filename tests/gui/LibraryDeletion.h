#pragma once

// What the media screens' deletion tests share: a desktop trash of their own (or none at all), and
// an answer to the question asked before deleting for good.

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QMessageBox>
#include <QMetaObject>
#include <QPushButton>
#include <QTemporaryDir>

#include <memory>

namespace testsupport {

// Points XDG_DATA_HOME, where the desktop keeps its trash, at a fresh temporary folder for as long
// as it lives (beside the test's files, so a move into it is a rename). With `usable` false the
// folder lies under a plain file, so no trash can be found or made there, even by root.
class TrashHome
{
public:
    explicit TrashHome(bool usable = true)
        : m_previous(qgetenv("XDG_DATA_HOME"))
    {
        if (usable) {
            m_data = m_root.path();
        } else {
            QFile plain(m_root.filePath(QStringLiteral("plain")));
            if (plain.open(QIODevice::WriteOnly))
                plain.write("not a folder\n");
            m_data = m_root.filePath(QStringLiteral("plain/data"));
        }
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_data));
    }
    ~TrashHome() { qputenv("XDG_DATA_HOME", m_previous); }
    TrashHome(const TrashHome &) = delete;
    TrashHome &operator=(const TrashHome &) = delete;

    bool isValid() const { return m_root.isValid(); }
    // Where a trashed entry named `name` lies.
    QString trashed(const QString &name) const { return QDir(m_data).filePath(QStringLiteral("Trash/files/") + name); }
    // Everything in the trash's "files" folder.
    QStringList trashedNames() const
    {
        return QDir(QDir(m_data).filePath(QStringLiteral("Trash/files")))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

private:
    QTemporaryDir m_root;
    QString m_data;
    QByteArray m_previous;
};

// Answers every question box that opens while it lives with `answer`, and keeps what it was asked.
class MessageBoxAnswer : public QObject
{
public:
    struct Question
    {
        QString text;
        bool defaultIsNo = false;
        bool hasYesAndNo = false;
    };

    explicit MessageBoxAnswer(QMessageBox::StandardButton answer)
        : m_answer(answer)
    {
        qApp->installEventFilter(this);
    }
    ~MessageBoxAnswer() override { qApp->removeEventFilter(this); }

    const QList<Question> &questions() const { return m_questions; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *box = qobject_cast<QMessageBox *>(watched);
        if (box && event->type() == QEvent::Show) {
            Question question;
            question.text = box->text();
            question.hasYesAndNo = box->button(QMessageBox::Yes) && box->button(QMessageBox::No);
            question.defaultIsNo = box->defaultButton()
                && static_cast<QAbstractButton *>(box->defaultButton()) == box->button(QMessageBox::No);
            m_questions << question;
            // Pressed once the box runs its own loop.
            if (QAbstractButton *button = box->button(m_answer))
                QMetaObject::invokeMethod(
                    button, [button] { button->click(); }, Qt::QueuedConnection);
            else
                QMetaObject::invokeMethod(
                    box, [box] { box->reject(); }, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QMessageBox::StandardButton m_answer;
    QList<Question> m_questions;
};

} // namespace testsupport
