/*
 * Defines the static factory; calling it while empty throws std::bad_function_call.
 */
#include "rack/SaveCabinetWindow.h"

std::function<std::unique_ptr<SaveCabinetWindow> (ZephrinObjects*)> SaveCabinetWindow::create;
