#pragma once

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <optional>

class KeptPages;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// The connections pane's list of the pages kept open in the program: each with its name (or a warning
// when it left its address), a button that shows its window and one that stops keeping it; under them
// a field that opens a typed address. It keeps nothing of its own but the typed text.
class KeptPagesSection : public QWidget
{
    Q_OBJECT
public:
    explicit KeptPagesSection(KeptPages &pages, QWidget *parent = nullptr);

    // Opens the typed address: "https://" added when it has no "://", only http and https with a host.
    // The field empties when it opened; otherwise it keeps the text.
    void open();
    // The address the typed text opens, or nothing.
    static std::optional<QUrl> addressOf(const QString &typed);

private:
    void rebuild();
    void updateButton();

    QPointer<KeptPages> m_pages;
    QVBoxLayout *m_column;
    QVBoxLayout *m_rows;
    QWidget *m_headingHolder;
    QLineEdit *m_address;
    QPushButton *m_open;
};
