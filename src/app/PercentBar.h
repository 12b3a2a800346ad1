#pragma once

#include "common/ProgressBarModel.h"

#include <QWidget>

// The percent bar (pBarraAtual, pBarraGeral): a three-colour gradient laid over the whole
// width and uncovered from the left, the percentage centred on it, a sunken border.
class PercentBar : public QWidget
{
    Q_OBJECT
public:
    explicit PercentBar(QWidget* parent = nullptr);

    const ProgressBarModel& model() const { return m_model; }
    // The bar's rules: see ProgressBarModel.
    void setMax(int max);
    void setPosition(int position);
    // Shows a state the rules were already applied to (the operation view keeps the model).
    void showModel(const ProgressBarModel& model);

    // Width in pixels of the filled part inside the border.
    int filledWidth() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect inner() const;

    ProgressBarModel m_model;
};
