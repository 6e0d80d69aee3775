// QCoro's task and signal awaiters for code that moc also reads: moc cannot parse the C++20
// headers behind QCoro, so it skips them.
#pragma once

#ifndef Q_MOC_RUN
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#endif
