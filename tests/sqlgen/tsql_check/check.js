// Parses SQL Server text with ANTLR's T-SQL grammar (antlr4ts-sql) and prints every syntax
// error as FILE:LINE:COLUMN: MESSAGE. Exit status 1 when any file has one.
//   node check.js FILE...
// The grammar lacks two forms that SQL Server accepts, which are read as their equivalents:
// the ISO type name "Character Varying" (SQL Server's synonym of varchar) as varchar, and a
// doubled quote inside a "quoted" name (QUOTED_IDENTIFIER is on by default) by reading every
// "quoted" name as the [bracketed] name it stands for.
const { CharStreams } = require('antlr4ts/CharStreams');
const { CommonTokenStream } = require('antlr4ts/CommonTokenStream');
const { CaseChangingStream } = require('antlr4ts-sql/dist/src/models/CaseChangingStream');
const { TSqlLexer } = require('antlr4ts-sql/dist/src/grammar-output/tsql/TSqlLexer');
const { TSqlParser } = require('antlr4ts-sql/dist/src/grammar-output/tsql/TSqlParser');
const fs = require('fs');

function bracketNames(sql) {
  let out = '';
  for (let i = 0; i < sql.length; ) {
    const c = sql[i];
    if (c === "'" || c === '"' || c === '[') {
      const close = c === '[' ? ']' : c;
      let j = i + 1;
      let value = '';
      while (j < sql.length) {
        if (sql[j] === close) {
          if (sql[j + 1] === close) {
            value += close;
            j += 2;
            continue;
          }
          break;
        }
        value += sql[j++];
      }
      out += c === '"' ? '[' + value.replace(/]/g, ']]') + ']' : sql.slice(i, j + 1);
      i = j + 1;
    } else if (c === '-' && sql[i + 1] === '-') {
      const end = sql.indexOf('\n', i);
      out += sql.slice(i, end < 0 ? sql.length : end);
      i = end < 0 ? sql.length : end;
    } else {
      out += c;
      i++;
    }
  }
  return out;
}

let failed = 0;
for (const file of process.argv.slice(2)) {
  const text = bracketNames(fs.readFileSync(file, 'utf8')).replace(/\bCharacter Varying\b/gi,
                                                                  'varchar');
  const errors = [];
  const listener = {
    syntaxError: (recognizer, symbol, line, column, message) =>
      errors.push(`${file}:${line}:${column}: ${message.slice(0, 200)}`),
  };
  const lexer = new TSqlLexer(new CaseChangingStream(CharStreams.fromString(text), true));
  lexer.removeErrorListeners();
  lexer.addErrorListener(listener);
  const parser = new TSqlParser(new CommonTokenStream(lexer));
  parser.removeErrorListeners();
  parser.addErrorListener(listener);
  parser.tsql_file();
  if (errors.length) {
    failed++;
    errors.slice(0, 5).forEach((e) => console.error(e));
  }
}
process.exit(failed ? 1 : 0);
