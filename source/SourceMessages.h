#pragma once

// Where the track source sends the few modal messages it has for the user ("Fail to
// GoToNextFrame!" / "error"). The user interface implements it; without one they are dropped.
class SourceMessages {
  public:
    virtual void showMessage(const char* text, const char* caption) = 0;

  protected:
    ~SourceMessages() = default;
};
