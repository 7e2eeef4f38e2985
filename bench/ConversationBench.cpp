// The conversation on the X display with a 1,000-line transcript: the time from a line appended on the
// model to the window's next painted frame, and the resident memory with that window shown.
// Prints "figure append_to_paint_median|append_to_paint_p99 <ms> ms" and "figure transcript_1000_rss <MB> MB".
#include "BenchProcess.h"
#include "FakeConversationModel.h"

#include "ui/Theme.h"
#include "ui/conversation/ConversationArea.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTextStream>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace {

// The top-level window, which knows when its backing store was last painted and flushed.
class Window : public QWidget
{
public:
    qint64 paintedAt = -1;
    QElapsedTimer clock;

protected:
    bool event(QEvent *event) override
    {
        const bool update = event->type() == QEvent::UpdateRequest;
        const bool handled = QWidget::event(event);
        if (update)
            paintedAt = clock.nsecsElapsed();
        return handled;
    }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (QApplication::platformName() != QLatin1String("xcb"))
        err << "bench_conversation: measured on " << QApplication::platformName() << ", not on the X display\n";

    FakeConversationModel model;
    QList<ConversationModel::Line> lines;
    for (int i = 0; i < 1000; ++i) {
        const QString text = i % 3 == 0 ? QStringLiteral("me avise a cada venda no Stripe acima de R$ %1").arg(i)
                                         : QStringLiteral("Pronto: vou avisar a cada venda aprovada na sua conta, com o som de festa e a "
                                                          "faixa verde no topo da tela. Linha %1.")
                                               .arg(i);
        lines.append(i % 2 == 0 ? FakeConversationModel::person(text) : FakeConversationModel::app(text));
    }
    model.setLines(lines);

    Window window;
    window.setStyleSheet(Theme::shared().styleSheet());
    auto *column = new QVBoxLayout(&window);
    column->addStretch(1);
    column->addWidget(new ConversationArea(&model, &window));
    window.resize(520, 780);
    window.show();
    window.clock.start();
    spinFor(1500);
    const double rss = residentMB(QCoreApplication::applicationPid());

    std::vector<double> samples;
    for (int i = 0; i < 120; ++i) {
        lines.append(i % 2 == 0 ? FakeConversationModel::person(QStringLiteral("mais uma linha %1").arg(i))
                                : FakeConversationModel::app(QStringLiteral("Resposta %1 do intérprete.").arg(i)));
        window.paintedAt = -1;
        const qint64 start = window.clock.nsecsElapsed();
        model.setLines(lines);
        QElapsedTimer guard;
        guard.start();
        while (window.paintedAt < start && guard.elapsed() < 2000)
            QApplication::processEvents(QEventLoop::AllEvents, 1);
        if (window.paintedAt >= start)
            samples.push_back(double(window.paintedAt - start) / 1e6);
        spinFor(260); // the scroll to the new line ends before the next one
    }
    if (samples.empty() || rss < 0) {
        err << "bench_conversation: no frame was painted\n";
        return 1;
    }
    std::sort(samples.begin(), samples.end());
    const double median = samples[samples.size() / 2];
    const double p99 = samples[std::min(samples.size() - 1, size_t(double(samples.size()) * 0.99))];
    out << "figure append_to_paint_median " << QString::number(median, 'f', 2) << " ms\n";
    out << "figure append_to_paint_p99 " << QString::number(p99, 'f', 2) << " ms\n";
    out << "figure transcript_1000_rss " << QString::number(rss, 'f', 1) << " MB\n";
    return 0;
}
