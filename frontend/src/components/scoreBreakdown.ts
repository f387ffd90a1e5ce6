import type { ScoreExplanation } from '../backend';
import type { Translate } from '../i18n';

export interface BreakdownLine {
  label: string;
  /** Signed points; undefined for the base line, which is a starting value. */
  points?: number;
  value?: number;
}

// Rules about both cards read as the field they compare; the wishes name the side that holds them.
const FIELD_RULES: Record<string, string> = {
  community: 'Edah',
  kehillah: 'Kehillah',
  city: 'City',
  religiosity: 'Religiosity',
  style: 'Style',
  education: 'Education',
  height: 'Height',
};
const WISH_RULES: Record<string, string> = {
  age_wish: 'Age wishes of',
  want_community: 'Wished edah of',
  want_kehillah: 'Wished kehillah of',
};

export function ruleLabel(rule: string, t: Translate, nameA: string, nameB: string): string {
  if (FIELD_RULES[rule]) return t(FIELD_RULES[rule]);
  const side = rule.slice(0, 2);
  const wish = WISH_RULES[rule.slice(2)];
  if (wish && (side === 'a_' || side === 'b_')) return `${t(wish)} ${side === 'a_' ? nameA : nameB}`;
  return rule;
}

/**
 * The lines of a breakdown, in the order the score was summed. `shownScore` is the score the
 * screen shows: a suggestion outside the age window shows 12 points less (never below 0) when
 * the hard limits are ignored, and that step is listed too so the lines add up to the number.
 */
export function breakdownLines(
  e: ScoreExplanation,
  t: Translate,
  nameA: string,
  nameB: string,
  shownScore: number = e.score,
): BreakdownLine[] {
  const lines: BreakdownLine[] = [{ label: `${t('Base for age gap')} (${e.ageGap})`, value: e.base }];
  for (const r of e.rules) lines.push({ label: ruleLabel(r.rule, t, nameA, nameB), points: r.points });
  if (e.missing > 0) lines.push({ label: `${t('Missing details')} (${e.missing})`, points: -e.penalty });
  if (e.clamped) lines.push({ label: t('Limited to 0–100') });
  if (shownScore !== e.score) lines.push({ label: t('Outside the age window'), points: shownScore - e.score });
  return lines;
}

/** "+12", "−4", "−3.5": a true minus sign, and a sign on every non-zero number. */
export function formatPoints(points: number): string {
  const abs = Math.abs(points);
  const text = Number.isInteger(abs) ? String(abs) : abs.toFixed(1);
  if (points > 0) return `+${text}`;
  if (points < 0) return `\u2212${text}`;
  return text;
}
