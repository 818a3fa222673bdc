// QFLInterface: the game library's primary interface, through which the engine drives the game.
// Only the operations the engine calls so far are declared; the library binding completes it.
#pragma once

class QFLInterface {
public:
    virtual ~QFLInterface() = default;
    virtual void FadeStartFader() = 0;
};

// Null until the game library is opened.
extern QFLInterface* pQFL;
