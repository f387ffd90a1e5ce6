#pragma once
#include <chrono>
#include <memory>

#include "candidate/repo.hpp"
#include "store/store.hpp"
#include "temp_home.hpp"

namespace kelvarinth::candidate {

// A real database file in a private home, and a clock the test moves by hand.
struct TestDB {
  testsupport::TempHome home;
  std::unique_ptr<store::Store> db = store::Store::Open(home.Root() / "k.db");
  std::chrono::system_clock::time_point now = std::chrono::sys_days{std::chrono::June / 1 / 2025} + std::chrono::hours(12);
  Repo repo{*db, [this] { return now; }};

  Candidate card(std::string first, std::string last, std::string birth = "", std::string status = "") {
    Candidate c;
    c.FirstName = std::move(first);
    c.LastName = std::move(last);
    c.BirthDate = std::move(birth);
    c.Status = std::move(status);
    return repo.Upsert(c);
  }
};

}  // namespace kelvarinth::candidate
