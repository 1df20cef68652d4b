// The Orders table of the documentation's example, and the text it gives in both dialects.
#pragma once

#include "jet/model/database.h"

#include <string>

namespace sqlgen::test {

// Members not set here keep their defaults and still take part in the comparison with the table
// read from the file. A change here must be matched in both expected texts and in the stored file.
inline jet::TableDef OrdersTable() {
    jet::TableDef table;
    table.name = "Orders";
    jet::Field id;
    id.name = "OrderID";
    id.type = jet::kLong;
    id.size = 4;
    id.attributes = jet::kFixedField | jet::kAutoIncrField;
    id.required = true;
    jet::Field customer;
    customer.name = "CustomerID";
    customer.type = jet::kText;
    customer.size = 5;
    jet::Field date;
    date.name = "OrderDate";
    date.type = jet::kDate;
    date.size = 8;
    date.attributes = jet::kFixedField;
    table.fields = {id, customer, date};
    jet::Index primary;
    primary.name = "PrimaryKey";
    // The false beside the column name goes with Asc in both texts.
    primary.columns = {{"OrderID", false}};
    primary.primary = primary.unique = primary.required = true;
    jet::Index byCustomer;
    byCustomer.name = "CustomerID";
    byCustomer.columns = {{"CustomerID", false}};
    // With no flags set, the second index ends in WITH IGNORE NULL for Access and has no option
    // for SQL Server.
    table.indexes = {primary, byCustomer};
    return table;
}

// Each table's text is followed by one empty line in the whole definition.
inline const std::string kOrdersAccessText =
    "CREATE TABLE [Orders] (\r\n"
    "  [OrderID] Counter, \r\n"
    "  [CustomerID] Text(5), \r\n"
    "  [OrderDate] Date\r\n"
    ");\r\n"
    "CREATE UNIQUE INDEX [PrimaryKey] ON [Orders] ([OrderID] Asc) WITH PRIMARY;\r\n"
    "CREATE INDEX [CustomerID] ON [Orders] ([CustomerID] Asc) WITH IGNORE NULL;\r\n"
    "\r\n";

// Here the primary key is a constraint inside the parentheses, not a statement after them, and
// columns state NULL or NOT NULL. The trailing spaces and the comma on its own line are compared
// too.
inline const std::string kOrdersSqlServerText =
    "CREATE TABLE \"Orders\" (\r\n"
    "  \"OrderID\" Integer Identity(1,1) NOT NULL, \r\n"
    "  \"CustomerID\" Character Varying(5) NULL, \r\n"
    "  \"OrderDate\" Datetime NULL\r\n"
    ",\r\n"
    "  CONSTRAINT \"PrimaryKey\" PRIMARY KEY CLUSTERED  (\"OrderID\" Asc) \r\n"
    ");\r\n"
    "CREATE INDEX \"CustomerID\" ON \"Orders\" (\"CustomerID\" Asc) ;\r\n"
    "\r\n";

} // namespace sqlgen::test
