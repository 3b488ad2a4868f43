-- Band names and display names by Unicode rules: white space and invisible characters are
-- trimmed from both ends, the name is composed (NFC), a name with nothing visible left is
-- empty, and control characters or explicit direction changes (which can make a name read
-- backwards, "Anna‮neB") are refused anywhere in it.

-- Helpers that no request may call directly live outside the exposed schema.
create schema if not exists private;
revoke all on schema private from public;
grant usage on schema private to authenticated, service_role;

-- Unicode White_Space and the default-ignorable characters that render as nothing (soft hyphen,
-- zero-width space and joiners, direction marks, word joiner, byte order mark, Hangul fillers),
-- plus the blank Braille pattern. Variation selectors and tag characters are kept: they end
-- emoji and flag sequences.
create or replace function private.clean_name(p_name text) returns text
language sql immutable strict
set search_path = ''
as $$
  select regexp_replace(normalize(p_name, nfc),
    '^[\u0009-\u000D\u0020\u0085\u00A0\u00AD\u034F\u061C\u115F\u1160\u1680\u17B4\u17B5\u180B-\u180F\u2000-\u200F\u2028\u2029\u202F\u205F-\u2065\u206A-\u206F\u2800\u3000\u3164\uFEFF\uFFA0]+'
    '|[\u0009-\u000D\u0020\u0085\u00A0\u00AD\u034F\u061C\u115F\u1160\u1680\u17B4\u17B5\u180B-\u180F\u2000-\u200F\u2028\u2029\u202F\u205F-\u2065\u206A-\u206F\u2800\u3000\u3164\uFEFF\uFFA0]+$',
    '', 'g')
$$;
grant execute on function private.clean_name(text) to authenticated, service_role;

-- 'control' when the name carries control characters, line breaks or explicit direction
-- embeddings, overrides and isolates; 'blank' when nothing visible is left; else null.
create or replace function private.name_problem(p_name text) returns text
language sql immutable
set search_path = ''
as $$
  select case
    when p_name is null then 'blank'
    when p_name ~ '[\u0001-\u001F\u007F-\u009F\u2028\u2029\u202A-\u202E\u2066-\u2069\uFFF9-\uFFFB]' then 'control'
    when regexp_replace(p_name,
      '[\u0020\u00A0\u00AD\u034F\u061C\u115F\u1160\u1680\u17B4\u17B5\u180B-\u180F\u2000-\u200F\u202F\u205F-\u2065\u206A-\u206F\u2800\u3000\u3164\uFE00-\uFE0F\uFEFF\uFFA0\U000E0000-\U000E0FFF]',
      '', 'g') = '' then 'blank'
  end
$$;
grant execute on function private.name_problem(text) to authenticated, service_role;

-- Founding a band: the name rule above; the rest as before.
create or replace function public.groups_before_insert() returns trigger
language plpgsql
set search_path = ''
as $$
begin
  if auth.uid() is not null and new.owner_id is distinct from auth.uid() then
    raise exception 'Eine Band kannst du nur für dich selbst gründen.';
  end if;
  new.name := private.clean_name(new.name);
  case private.name_problem(new.name)
    when 'blank' then raise exception 'Bitte gib der Band einen Namen.';
    when 'control' then raise exception 'Der Bandname darf keine Steuerzeichen oder Schreibrichtungswechsel enthalten.';
    else null;
  end case;
  if char_length(new.name) > 100 then
    raise exception 'Der Bandname darf höchstens 100 Zeichen lang sein.';
  end if;
  new.created_at := now();
  new.updated_at := now();
  return new;
end
$$;

create or replace function public.check_display_name(p_name text) returns text
language plpgsql immutable
set search_path = ''
as $$
declare
  v_name text := private.clean_name(coalesce(p_name, ''));
  v_problem text := private.name_problem(v_name);
begin
  if v_problem = 'control' then
    raise exception 'Der Anzeigename darf keine Steuerzeichen oder Schreibrichtungswechsel enthalten.';
  end if;
  if v_problem = 'blank' or char_length(v_name) > 40 then
    raise exception 'Bitte einen Anzeigenamen mit 1 bis 40 Zeichen eingeben.';
  end if;
  return v_name;
end
$$;
