#pragma once

#include "ApiTestSupport.h"
#include "Coro.h"
#include "RunTask.h"

#include <gtest/gtest.h>

// A client of a loopback stub server that answers every request of the test with what it scripts.
class ServerRequestTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(server.isListening()); }

    template<typename T>
    ApiError errorOf(QCoro::Task<T> &&task)
    {
        try {
            runTask(std::move(task));
        } catch (const ApiError &error) {
            return error;
        }
        ADD_FAILURE() << "no ApiError";
        return ApiError::transport({});
    }

    // Method, encoded path and compact body text of the last request.
    static std::string line(const StubRequest &request)
    {
        return (request.method + ' ' + request.path + ' ' + request.body).toStdString();
    }
    std::string lastLine() const { return line(server.lastRequest()); }

    MemoryDefaultsScope defaults;
    StubServer server;
    std::unique_ptr<ApiClient> client = clientOf(server);
};
