import type { Pair } from '../../backend';
import type { Translate } from '../../i18n';

interface Props {
  t: Translate;
  pairs: Pair[];
  names: Record<number, string>;
}

/** The list of pairs in progress; its table and actions arrive with the meetings work. */
export function ActiveMatchesView({ t, pairs, names }: Props) {
  return (
    <div className="view">
      <section className="panel">
        <h2>{t('Active matches')}</h2>
        {pairs.length === 0 ? (
          <div className="muted">{t('No active matches')}</div>
        ) : (
          <ul>
            {pairs.map((p) => (
              <li key={p.id}>
                {names[p.candidateAId] ?? `#${p.candidateAId}`} ↔ {names[p.candidateBId] ?? `#${p.candidateBId}`} · {p.score}%
              </li>
            ))}
          </ul>
        )}
      </section>
    </div>
  );
}
