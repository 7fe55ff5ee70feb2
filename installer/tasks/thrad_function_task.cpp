#include "installer/tasks/thrad_function_task.h"

#include <QUuid>

ThradFunctionTask::ThradFunctionTask() : QObject(nullptr), id(QUuid::createUuid().toString()) {
    setAutoDelete(true);
}

ThradFunctionTask::~ThradFunctionTask() = default;

void ThradFunctionTask::run() {
    // A task without a function has nothing to do but still reports its end,
    // so a receiver waiting for finsihed is never left hanging.
    if (function) {
        function();
    }
    emit finsihed(id);
}
