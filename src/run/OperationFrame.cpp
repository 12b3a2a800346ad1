/*
 * Resets a view's two progress bars and log, runs an operation with its exceptions turned into
 * error reports, and marks both bars as finished. run chains the three steps; a caller that splits
 * them between threads must keep the order begin, guarded, end.
 */
#include "run/OperationFrame.h"

#include "common/OperationError.h"
#include "common/OperationView.h"

namespace frame {

using Bar = OperationView::Bar;

void begin(OperationView& view)
{
    view.setBarCaption(Bar::Current, QStringLiteral("Progresso Atual"));
    view.setBarCaption(Bar::Total, QStringLiteral("Progresso Total"));
    view.setBarPosition(Bar::Current, 0);
    view.setBarPosition(Bar::Total, 0);
    view.clearLog();
}

void end(OperationView& view)
{
    view.setBarCaption(Bar::Current, QStringLiteral("Progresso Atual - Concluído"));
    view.setBarCaption(Bar::Total, QStringLiteral("Progresso Total - Concluído"));
}

Outcome run(OperationView& view, const std::function<Outcome()>& operation)
{
    begin(view);
    const Outcome outcome = guarded(view, operation);
    // Reached after an error too, because guarded catches what the operation throws; the captions
    // say that it is over, not that it succeeded.
    end(view);
    return outcome;
}

Outcome guarded(OperationView& view, const std::function<Outcome()>& operation)
{
    // Stays EndedEarly when the operation throws, since the assignment below is then skipped.
    Outcome outcome = Outcome::EndedEarly;
    try {
        outcome = operation();
    } catch (const OperationError& error) {
        view.errorReport(error.message());
    } catch (const std::exception& error) {
        view.errorReport(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        view.errorReport(QStringLiteral("Erro inesperado."));
    }
    return outcome;
}

} // namespace frame
