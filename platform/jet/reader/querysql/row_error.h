// A fault in the rows of one stored query; BuildQuerySql adds the query's name.
#pragma once

#include <stdexcept>

namespace jet::querysql {

class RowError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace jet::querysql
