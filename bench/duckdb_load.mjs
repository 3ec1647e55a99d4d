// The DuckDB round of bench/run: loads a generated list into a DuckDB database file of its own,
// as a user of DuckDB would (read_csv into a table made beforehand with the peer's columns, in
// one transaction), then makes the index our tables keep (on the name or the barcode), and
// prints the number of rows it holds.
//
//   node duckdb_load.mjs MODULES customers|products FILE DATABASE THREADS
//
// MODULES is the node_modules folder that bench/run installed @duckdb/node-api into (it is not
// part of the repository); THREADS is DuckDB's thread count (the pinned round gives the cores it
// has).
import { createRequire } from 'node:module';
import path from 'node:path';

const [modules, page, file, database, threads] = process.argv.slice(2);
if (!threads || (page !== 'customers' && page !== 'products')) {
  console.error('usage: node duckdb_load.mjs MODULES customers|products FILE DATABASE THREADS');
  process.exit(2);
}
const require = createRequire(path.join(path.resolve(modules), 'bench.js'));
const { DuckDBInstance } = require('@duckdb/node-api');

const tables = {
  customers: {
    name: 'customer',
    columns: {
      name: 'VARCHAR', address1: 'VARCHAR', address2: 'VARCHAR', city: 'VARCHAR',
      state: 'VARCHAR', zip: 'VARCHAR', phone1: 'VARCHAR', phone2: 'VARCHAR',
      driverslic: 'VARCHAR', licstate: 'VARCHAR', cardnumber: 'VARCHAR',
      cardexpires: 'VARCHAR', cardtype: 'VARCHAR',
    },
    key: 'name',
  },
  products: {
    name: 'product',
    columns: {
      category: 'VARCHAR', description: 'VARCHAR', barcode: 'VARCHAR', quantity: 'INTEGER',
      cost: 'DOUBLE', price: 'DOUBLE', vendor: 'VARCHAR',
    },
    key: 'barcode',
  },
};
const table = tables[page];
const quote = (text) => "'" + text.replaceAll("'", "''") + "'";
const columns = Object.entries(table.columns)
  .map(([name, type]) => `${quote(name)}: ${quote(type)}`)
  .join(', ');

const instance = await DuckDBInstance.create(database, { threads: String(threads) });
const connection = await instance.connect();
await connection.run(
  `CREATE TABLE ${table.name} (` +
    Object.entries(table.columns).map(([name, type]) => `${name} ${type}`).join(', ') + ')');
await connection.run(
  `INSERT INTO ${table.name} SELECT * FROM read_csv(${quote(file)}, header = false, ` +
    `delim = ',', quote = '"', columns = {${columns}})`);
await connection.run(`CREATE INDEX ${table.name}_${table.key} ON ${table.name}(${table.key})`);
const reader = await connection.runAndReadAll(`SELECT count(*) FROM ${table.name}`);
console.log(`${reader.getRows()[0][0]} rows`);
connection.closeSync();
instance.closeSync();
