// The names of what ends a process, as the load check and the crash line give them.
#include "sim/platform/fault_names.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

namespace {

// Wrapping each result in std::string compares characters, not addresses. It needs a name to be
// there: a null result, the answer for an unknown number, must not reach that constructor.
TEST(FaultNames, NameTheSignalsAndExceptionsOfACrash) {
  EXPECT_EQ(std::string(SignalName(SIGSEGV)), "SIGSEGV");
  EXPECT_EQ(std::string(SignalName(SIGBUS)), "SIGBUS");
  EXPECT_EQ(std::string(SignalName(SIGILL)), "SIGILL");
  EXPECT_EQ(std::string(SignalName(SIGABRT)), "SIGABRT");
  EXPECT_EQ(std::string(SignalName(SIGKILL)), "SIGKILL");
  EXPECT_EQ(std::string(ExceptionName(0xC0000005UL)), "EXCEPTION_ACCESS_VIOLATION");
  EXPECT_EQ(std::string(ExceptionName(0xC00000FDUL)), "EXCEPTION_STACK_OVERFLOW");
  EXPECT_EQ(std::string(ExceptionName(0xC000001DUL)), "EXCEPTION_ILLEGAL_INSTRUCTION");
}

TEST(FaultNames, AnExceptionIsNamedWithItsCodeAsTheCrashLineGivesIt) {
  // Room enough for the longer text here, 38 characters and the closing NUL.
  char text[64];
  ExceptionText(0xC0000005UL, text, sizeof text);
  EXPECT_STREQ(text, "EXCEPTION_ACCESS_VIOLATION, 0xC0000005");
  // A code without a name still gives a usable text, with the number alone.
  ExceptionText(0xE06D7363UL, text, sizeof text);
  EXPECT_STREQ(text, "exception 0xE06D7363");
}

// Callers have to test for null before printing; zero and unknown numbers both give it.
TEST(FaultNames, HaveNoNameForWhatIsNoFault) {
  EXPECT_EQ(SignalName(0), nullptr);
  EXPECT_EQ(SignalName(1000), nullptr);
  EXPECT_EQ(ExceptionName(0), nullptr);
  EXPECT_EQ(ExceptionName(0x12345678UL), nullptr);
}

}  // namespace
