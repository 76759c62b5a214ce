// A FOX thread that runs a member function of its target.
#pragma once

#include <fx.h>

template <class T> class FXMemFunThread : public FXThread {
  public:
    typedef int (T::*Member)();
    FXMemFunThread(T* target, Member member) : target(target), member(member) {}

  protected:
    FXint run() override { return (target->*member)(); }

  private:
    T* target;
    Member member;
};
