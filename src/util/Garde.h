#pragma once
// The one guard of the operations that report nothing: runs the body and swallows whatever
// it throws. What the body did before the failure stays done; nothing is reported or logged.

template <typename Corps>
void SansEchec(Corps&& corps) noexcept
{
    try {
        corps();
    } catch (...) {
    }
}
