-- A take counts as uploaded only while its file exists. Removing (or renaming) the object
-- reopens the take: not uploaded, not selected, and a hand-in that relied on it is withdrawn,
-- so the singer uploads it again. Selection and the mix check the file as well.

create schema if not exists private;

create or replace function private.reopen_take_of_object() returns trigger
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_take public.takes;
begin
  if old.bucket_id <> 'takes'
     or (tg_op = 'UPDATE' and new.bucket_id = old.bucket_id and new.name = old.name) then
    return null;
  end if;
  select * into v_take from public.takes t where t.storage_path = old.name for update;
  if not found or not (v_take.upload_complete or v_take.selected) then
    return null;
  end if;
  update public.takes set upload_complete = false, selected = false where id = v_take.id;
  if v_take.selected then
    update public.session_players p set finished = false
    from public.sessions s
    where s.id = v_take.session_id and s.status = 'recording'
      and p.session_id = v_take.session_id and p.user_id = v_take.user_id;
  end if;
  return null;
end
$$;
revoke all on function private.reopen_take_of_object() from public;

drop trigger if exists lyrafold_reopen_take on storage.objects;
create trigger lyrafold_reopen_take after delete or update of bucket_id, name on storage.objects
  for each row execute function private.reopen_take_of_object();

-- The take's file as the storage holds it, with the size the take announced.
create or replace function private.take_file_present(p_take public.takes) returns boolean
language sql stable
security definer
set search_path = ''
as $$
  select exists (
    select 1 from storage.objects o
    where o.bucket_id = 'takes' and o.name = p_take.storage_path
      and (o.metadata ->> 'size')::bigint = p_take.size_bytes)
$$;
revoke all on function private.take_file_present(public.takes) from public;

-- Takes of sessions still recording that were completed before this rule and lost their file.
update public.takes t set upload_complete = false, selected = false
from public.sessions s
where s.id = t.session_id and s.status in ('lobby', 'recording') and t.upload_complete
  and not private.take_file_present(t);

create or replace function public.select_take(p_take uuid) returns void
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_session public.sessions;
  v_take public.takes := public.lock_own_take(p_take);
begin
  v_session := public.lock_member_session(v_take.session_id);
  perform public.require_player(v_session);
  perform public.require_status(v_session, 'recording');
  if not v_take.upload_complete then
    raise exception 'Bitte den Take zuerst vollständig hochladen.';
  end if;
  if not private.take_file_present(v_take) then
    raise exception 'Die Datei dieses Takes fehlt auf dem Server. Bitte den Take erneut hochladen.';
  end if;
  update public.takes t set selected = false
  where t.session_id = v_take.session_id and t.user_id = v_take.user_id
    and t.line_id = v_take.line_id and t.selected and t.id <> v_take.id;
  update public.takes set selected = true where id = v_take.id;
end
$$;

-- As before, but a selected take whose file is gone is never handed to the mixer.
create or replace function public.start_mix(
  p_session uuid, p_autotune boolean, p_strength double precision, p_preset text, p_guide boolean,
  p_allow_partial boolean
) returns void
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_session public.sessions := public.lock_member_session(p_session);
  v_unfinished integer;
  v_missing integer;
  v_takes jsonb;
  v_job uuid;
begin
  perform public.require_host(v_session);
  perform public.require_status(v_session, 'recording');
  if p_preset is null or p_preset not in ('clean', 'warm', 'party') then
    raise exception 'Bitte einen der angebotenen Sounds wählen.';
  end if;
  if p_strength is null or p_strength = 'NaN'::float8 or p_strength not between 0 and 1 then
    raise exception 'Die Stärke der Tonhöhenkorrektur muss zwischen 0 und 100 Prozent liegen.';
  end if;
  select count(*) filter (where not p.finished) into v_unfinished
  from public.session_players p where p.session_id = v_session.id;
  if v_unfinished > 0 and not coalesce(p_allow_partial, false) then
    raise exception 'Noch nicht alle Stimmen sind abgegeben.';
  end if;
  select jsonb_agg(t.id order by t.line_id, t.part) filter (where private.take_file_present(t)),
         count(*) filter (where not private.take_file_present(t))
  into v_takes, v_missing
  from public.takes t
  where t.session_id = v_session.id and t.selected and t.upload_complete;
  if v_missing > 0 and not coalesce(p_allow_partial, false) then
    raise exception 'Für % ausgewählte Takes fehlt die Datei auf dem Server. Sie müssen erneut hochgeladen werden.', v_missing;
  end if;
  if v_takes is null then
    raise exception 'Es gibt noch keinen ausgewählten Take, der gemischt werden kann.';
  end if;
  insert into public.jobs (group_id, kind, session_id, params)
  values (v_session.group_id, 'mix', v_session.id, jsonb_build_object(
    'autotune', coalesce(p_autotune, false), 'strength', p_strength, 'preset', p_preset,
    'guide', coalesce(p_guide, false), 'partial', v_unfinished > 0 or v_missing > 0, 'takes', v_takes))
  returning id into v_job;
  update public.sessions set status = 'mixing', mix_job_id = v_job where id = v_session.id;
end
$$;
