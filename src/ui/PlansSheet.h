#pragma once

#include "api/Plans.h"
#include "platform/Tasks.h"
#include "ui/ContentModel.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The plans sheet: the current plan and usage, one card per catalogue plan with its price (monthly or
// yearly) and limits, and a button per card that leads to the server's billing page.
class PlansSheet : public QDialog
{
    Q_OBJECT
public:
    explicit PlansSheet(ContentModel *model, QWidget *parent = nullptr);

    // Display name of a plan identifier when the catalogue does not name it.
    static QString fallbackName(const QString &plan);
    // The catalogue's name of the plan (even when empty), else the fallback name.
    static QString planName(const QString &plan, const std::optional<PlanCatalog> &catalog);
    // "You are on <name>: n of m watchers active."
    static QString currentLine(const UsageStatus &usage, const std::optional<PlanCatalog> &catalog);
    // The price text of a plan: "Free", or the amount in the locale's currency format with "/month" or "/year".
    static QString price(const PlanCatalog::Plan &plan, const QString &currency, bool yearly);
    // The limit lines of a plan.
    static QStringList benefits(const PlanLimits &limits);

    bool yearly() const { return m_yearly; }
    void setYearly(bool yearly);

public Q_SLOTS:
    void refresh();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void fitContent();
    QWidget *card(const PlanCatalog::Plan &plan, const QString &currency);
    QPushButton *action(const PlanCatalog::Plan &plan, bool current);

    QPointer<ContentModel> m_model;
    bool m_yearly = false;
    QLabel *m_current;
    QPushButton *m_monthly;
    QPushButton *m_yearlyButton;
    QWidget *m_cards;
    QHBoxLayout *m_cardRow;
    TaskSlot m_reload;
};
