// Writes rows straight into the program's database file with the sqlite3 shell, for tests
// whose subject is what the page does with many rows, not how they got there.
import { spawn } from 'node:child_process';

/** A value as an SQL literal: numbers as they are, texts quoted with their quotes doubled. */
export function sqlLiteral(v) {
  if (typeof v === 'number' && Number.isFinite(v)) return String(v);
  return `'${String(v ?? '').replaceAll("'", "''")}'`;
}

/** One INSERT statement for a row given as an object of column → value. */
export function insertRow(table, row) {
  const cols = Object.keys(row);
  return `INSERT INTO ${table} (${cols.join(', ')}) VALUES (${cols.map((c) => sqlLiteral(row[c])).join(', ')});`;
}

/**
 * Runs `statements` in one transaction; the shell stops at the first error and the
 * transaction is then rolled back, so a failed seed leaves nothing half-written.
 */
export function runInTransaction(dbPath, statements) {
  const script = ['.bail on', 'BEGIN;', ...statements, 'COMMIT;', ''].join('\n');
  return new Promise((resolve, reject) => {
    const proc = spawn('sqlite3', [dbPath], { stdio: ['pipe', 'ignore', 'pipe'] });
    let stderr = '';
    proc.stderr.setEncoding('utf8');
    proc.stderr.on('data', (c) => {
      stderr += c;
    });
    proc.once('error', reject);
    proc.once('exit', (code) => {
      if (code === 0 && stderr === '') resolve();
      else reject(new Error(`sqlite3 ${dbPath} failed (code ${code}): ${stderr}`));
    });
    proc.stdin.end(script);
  });
}
