import { memo, useMemo } from 'react';
import type { FieldOptions } from '../backend';
import { buildOptionLists, optionListId } from './optionLists';

interface Props {
  prefix: string;
  options: FieldOptions | null | undefined;
}

export const OptionLists = memo(function OptionLists({ prefix, options }: Props) {
  const lists = useMemo(() => buildOptionLists(options), [options]);
  return (
    <>
      {Object.entries(lists).map(([id, values]) => (
        <datalist key={id} id={optionListId(prefix, id)}>
          {values.map((v) => (
            <option key={v} value={v} />
          ))}
        </datalist>
      ))}
    </>
  );
});
