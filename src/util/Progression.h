#pragma once
// How long work (an import, a write-back, a print) tells how far it is: units done out of the
// total; the callee returns false to cancel, and the work then leaves every file as it was.
#include <QtGlobal>
#include <functional>

using Progression = std::function<bool(qint64 fait, qint64 total)>;
