import { describe, expect, it } from 'vitest';
import { displayToIso, formatLocalDateTime, isoToDisplay, parseClock } from './dates';

describe('day-first dates', () => {
  it.each([
    ['01/05/2024', '2024-05-01'],
    ['1.5.2024', '2024-05-01'],
    ['29/02/2024', '2024-02-29'],
    ['29/02/2023', null],
    ['31/02/1993', null],
    ['31/02/2026', null],
    ['31/04/2024', null],
    ['05/13/2024', null],
    ['01/05/24', null],
    ['1995-03-10', '1995-03-10'],
    ['1995-02-30', null],
    ['', ''],
  ])('%j is %j', (typed, iso) => {
    expect(displayToIso(typed)).toBe(iso);
  });

  it.each([
    ['20:30', '20:30'],
    ['8:05', '08:05'],
    ['24:00', null],
    ['25:00', null],
    ['12:60', null],
    ['8 pm', null],
    ['', ''],
  ])('time %j is %j', (typed, clock) => {
    expect(parseClock(typed)).toBe(clock);
  });

  it('shows stored dates and local times day first', () => {
    expect(isoToDisplay('2000-01-31')).toBe('31/01/2000');
    expect(isoToDisplay('')).toBe('');
    expect(formatLocalDateTime(new Date(2024, 4, 1, 20, 30))).toBe('01/05/2024 20:30');
  });
});
