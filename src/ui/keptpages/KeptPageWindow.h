#pragma once

#include "keptpages/KeptPage.h"
#include "keptpages/KeptPageFrame.h"
#include "keptpages/KeptPages.h"

#include <QCoroTask>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <QWindow>

#include <optional>

class HandOverBanner;
class IconButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVariantAnimation;
class QVBoxLayout;

// The coloured band over a kept page's window while a watcher request waits for it: which step of the
// hand-over the user is at, the button that says "this is the page", and the close-by-itself switch.
class HandOverBanner : public QWidget
{
    Q_OBJECT
public:
    HandOverBanner(QWidget *parent = nullptr);

    // Shows the page's step for `word`; `confirm` runs on the button.
    void show(KeptPage *page, const QString &word);

    static QString stepLabel(KeptPage::Step step);
    static QString title(KeptPage::Step step, bool choosesPage, const QString &word);
    static QString detail(KeptPage::Step step, bool choosesPage, const QString &word);

    QPushButton *confirmButton() const { return m_confirm; }
    QCheckBox *closeSwitch() const { return m_switch; }
    QString titleText() const;
    QString detailText() const;

signals:
    void confirm();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<KeptPage> m_page;
    QLabel *m_step;
    QLabel *m_title;
    QLabel *m_detail;
    QPushButton *m_confirm;
    QCheckBox *m_switch;
    QVariantAnimation *m_found;
    bool m_wasFound = false;
};

// The window of one kept page: back, reload, the address field, keep/stop, the word row, the hand-over
// banner while a watcher request waits for the page, and the page itself below. It follows the page and
// the manager's kept list at once. Main thread.
class KeptPageWindow : public KeptPageFrame
{
    Q_OBJECT
public:
    KeptPageWindow(KeptPage *page, KeptPages *pages, QWidget *parent = nullptr);

    // What makes the window of a page, for the manager.
    static KeptPages::WindowMaker maker();
    // The manager's window of a page as this window; null for none.
    static KeptPageWindow *of(KeptPageFrame *frame) { return qobject_cast<KeptPageWindow *>(frame); }

    KeptPage *page() const { return m_page; }
    // The area the page's browser window shows in.
    QWidget *pageArea() const { return m_pageArea; }

    void showBrowser(QWindow *browser, int chrome) override;
    QWindow *browserWindow() const override { return m_browserWindow; }
    // The browser window leaves the page area (before it goes out of sight), to where `parkBrowser` puts it.
    void releaseBrowser();

    // Asks for a watcher of the word on this computer, for the page's kept host.
    void watch(const QString &host);
    // Asks the server to watch the page for the word.
    QCoro::Task<void> keepOnServer();

    // Shown in the page area when the page cannot show there: its text and the button that tries again.
    QWidget *notShownNotice() const { return m_notShown; }

    // The word row's texts, read by tests.
    QLineEdit *addressField() const { return m_address; }
    QLineEdit *wordField() const { return m_word; }

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeBrowser();
    void refresh();
    void pageChanged();

    QPointer<KeptPage> m_page;
    QPointer<KeptPages> m_pages;
    std::optional<QUrl> m_shownCurrent;
    std::optional<QString> m_wordStatus;
    bool m_sendingToServer = false;

    HandOverBanner *m_banner;
    IconButton *m_back;
    IconButton *m_reload;
    QLineEdit *m_address;
    QPushButton *m_keepThis;
    QPushButton *m_stopKeeping;
    QPushButton *m_keepOpen;
    QLabel *m_hint;
    QWidget *m_wordRow;
    QLineEdit *m_word;
    QPushButton *m_alert;
    QPushButton *m_server;
    QLabel *m_status;
    QWidget *m_pageArea;
    QWidget *m_notShown;
    QPointer<QWidget> m_browser;
    QPointer<QWindow> m_browserWindow;
    int m_chrome = 0;
};
