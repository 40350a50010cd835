/*
 * Checks the state classes as plain values: the flags derived from the kind, equality and hashing
 * over the stored fields, and the text forms. The states are built directly, with no mixin or
 * event loop involved.
 */
#include "packages/operations/operation_state.h"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace meridale;

TEST(OperationState, KindsAndDerivedFlags) {
  const IdleOperation<int> idle;
  const LoadingOperation<int> loading;
  EXPECT_FALSE(idle == loading) << "idle never equals loading, even without data";
  EXPECT_FALSE(idle.isLoading());
  EXPECT_FALSE(idle.isNotIdle());
  EXPECT_TRUE(loading.isLoading());
  EXPECT_TRUE(loading.isNotIdle());
  const SuccessOperation<int> success(3);
  EXPECT_FALSE(success.isLoading());
  EXPECT_TRUE(success.isNotIdle());
  EXPECT_NE(dynamic_cast<const LoadingOperation<int>*>(&idle), nullptr) << "idle is a loading";
}

TEST(OperationState, EqualityComparesEveryField) {
  // Kept in one variable because exception_ptr equality asks whether both point to the same
  // exception object; two separate errors with the same type and text are unequal.
  const auto boom = std::make_exception_ptr(std::runtime_error("boom"));
  EXPECT_EQ(LoadingOperation<int>(4), LoadingOperation<int>(4));
  EXPECT_FALSE(LoadingOperation<int>(4) == LoadingOperation<int>(5));
  EXPECT_EQ(SuccessOperation<int>(1, "m"), SuccessOperation<int>(1, "m"));
  EXPECT_FALSE(SuccessOperation<int>(1, "m") == SuccessOperation<int>(1));
  // The data is 1 on both sides, so only the kind tells them apart.
  EXPECT_FALSE(SuccessOperation<int>(1) == LoadingOperation<int>(1));
  EXPECT_EQ(ErrorOperation<int>("x", boom, std::nullopt, 2),
            ErrorOperation<int>("x", boom, std::nullopt, 2));
  EXPECT_FALSE(ErrorOperation<int>("x", boom) ==
               ErrorOperation<int>("x", std::make_exception_ptr(std::runtime_error("boom"))))
      << "a different error object";
  EXPECT_FALSE(ErrorOperation<int>("x", boom) == ErrorOperation<int>("x", boom, "trace"));
  // The hash takes in only whether an exception is present, so it can match for unequal errors;
  // equal states must still hash alike.
  EXPECT_EQ(qHash(ErrorOperation<int>("x", boom, "t", 2)),
            qHash(ErrorOperation<int>("x", boom, "t", 2)));
  EXPECT_EQ(qHash(SuccessOperation<QString>("a")), qHash(SuccessOperation<QString>("a")));
}

TEST(OperationState, TextForms) {
  EXPECT_EQ(LoadingOperation<int>().toString(), "LoadingOperation(data: null)");
  EXPECT_EQ(IdleOperation<int>().toString(), "IdleOperation(data: null)");
  EXPECT_EQ(SuccessOperation<QString>("Oslo").toString(),
            "SuccessOperation(data: Oslo, message: null)");
  // The exception appears as its what() text and the missing trace as "null", while the kept data,
  // 7, comes last although it is also the last constructor argument after the trace.
  EXPECT_EQ(ErrorOperation<int>("Failed", std::make_exception_ptr(std::runtime_error("boom")),
                                std::nullopt, 7)
                .toString(),
            "ErrorOperation(message: Failed, exception: boom, stackTrace: null, data: 7)");
}
