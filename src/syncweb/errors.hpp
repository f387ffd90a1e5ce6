#pragma once
#include <string>

#include "error/error.hpp"

namespace kelvarinth::syncweb {

// The service answered 409 to a lock or a status push: another matchmaker holds the card.
class LockError : public Error {
 public:
  explicit LockError(std::string body) : Error("already locked on server"), Status("conflict"), Body(std::move(body)) {}
  std::string Status;
  std::string Body;
};

// The service answered 409 to a profile push: its copy changed after ours.
class PushConflict : public Error {
 public:
  explicit PushConflict(std::string body) : Error("remote profile is newer"), Body(std::move(body)) {}
  std::string UpdatedAt;  // the service does not say; kept for the record's shape
  std::string Body;
};

// The service answered with a status of 400 or more that has no meaning of its own.
class HttpFailure : public Error {
 public:
  HttpFailure(const std::string& message, long status) : Error(message), Status(status) {}
  long Status;
};

}  // namespace kelvarinth::syncweb
